// The option store: scanning option words, resolving char codes.
#include "options/option_store.h"

#include "base/bytes.h"

namespace vx {

namespace {

// The number after the number letter at p: its value as the store takes
// it, and where the scan of the word goes on. A '+' right after the letter
// is no number: the value is 0 and the '+' is scanned as a letter itself.
struct NumberAfter {
    std::int16_t value;
    std::size_t end;
};

NumberAfter number_after(std::string_view w, std::size_t p) {
    std::size_t q = p + 1;
    if (q < w.size() && w[q] == '+') return {0, q};
    const std::int16_t value = read_number16(w.substr(q));
    while (q < w.size() && ((w[q] >= '0' && w[q] <= '9') || (w[q] == '-' && q == p + 1))) ++q;
    return {value, q};
}

}  // namespace

List build_option_list(const Words& words, std::size_t n, std::string_view text_letters,
                       std::string_view value_letters, std::string_view stop_letters) {
    List out;
    if (text_letters.empty() && value_letters.empty()) return out;
    for (std::size_t i = 1; i <= n && i < words.size(); ++i) {
        std::string_view w = words[i];
        std::size_t p = 0;
        while (p < w.size()) {
            const char c = w[p];
            if (letter_in_set(text_letters, c)) {
                out.push_back(make_node(w.substr(p + 1), c));
                break;
            }
            if (letter_in_set(value_letters, c)) {
                const NumberAfter number = number_after(w, p);
                ListNode node;
                node.key = c;
                node.value = number.value;
                out.push_back(std::move(node));
                p = number.end;
                continue;
            }
            if (letter_in_set(stop_letters, c)) break;
            ++p;
        }
    }
    return out;
}

std::vector<WordOption> options_in_word(std::string_view w) {
    std::vector<WordOption> out;
    std::size_t p = 1;
    while (p < w.size()) {
        const char c = w[p];
        if (is_string_letter(c)) {
            out.push_back({c, w.substr(p + 1)});
            break;
        }
        if (is_number_letter(c)) {
            const NumberAfter number = number_after(w, p);
            out.push_back({c, w.substr(p + 1, number.end - p - 1), number.value});
            p = number.end;
            continue;
        }
        if (is_flag_letter(c) || c == '@') out.push_back({c, {}});
        ++p;
    }
    return out;
}

namespace {
bool is_char_code(const ListNode& n) { return !n.has_text; }
}  // namespace

void resolve_char_codes(List& list) {
    auto it = list.begin();
    while (it != list.end()) {
        if (!is_char_code(*it)) {
            ++it;
            continue;
        }
        // A run of char codes: gather their characters and unlink them.
        Text chars;
        auto run_end = it;
        while (run_end != list.end() && is_char_code(*run_end)) {
            if (run_end->value > 0) chars.push_back(static_cast<char>(run_end->value & 0xFF));
            ++run_end;
        }
        const bool has_prev = it != list.begin();
        auto prev = has_prev ? std::prev(it) : list.end();
        list.erase(it, run_end);
        auto next = run_end;
        // Texts end at a NUL byte, so a code whose low 8 bits are 0 ends the text.
        auto cut_at_nul = [](Text& t) {
            auto z = t.find('\0');
            if (z != Text::npos) t.resize(z);
        };
        const bool has_next = next != list.end();
        if (has_prev && has_next && prev->key == next->key) {
            Text joined = prev->text + chars + next->text;
            cut_at_nul(joined);
            prev->text = std::move(joined);
            it = list.erase(next);
        } else if (has_next) {
            Text joined = chars + next->text;
            cut_at_nul(joined);
            next->text = std::move(joined);
            it = std::next(next);
        } else if (has_prev) {
            Text joined = prev->text + chars;
            cut_at_nul(joined);
            prev->text = std::move(joined);
            it = list.end();
        } else {
            it = list.end();
        }
    }
}

List build_string_options(const Words& words, std::size_t n) {
    List s = build_option_list(words, n, string_letters, "/", string_letters);
    // The char-code nodes came in through the number letter "/": they carry
    // no text until resolved.
    for (ListNode& node : s) {
        if (node.key == '/') {
            node.has_text = false;
            node.text.clear();
        }
    }
    resolve_char_codes(s);
    return s;
}

OptionStore build_option_store(const Words& words, std::size_t n) {
    OptionStore store;
    store.string_options = build_string_options(words, n);
    store.number_options = build_option_list(words, n, "", number_letters, string_letters);
    store.flag_options = build_option_list(words, n, "", flag_letters, string_letters);
    return store;
}

}  // namespace vx
