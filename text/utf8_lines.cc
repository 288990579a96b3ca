// The per-line operations that count letters, in their UTF-8 forms. Each
// first looks for a byte of 0x80 or above where it matters and, finding
// none, hands the line to the byte operation.
#include "text/utf8_lines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "options/bytes.h"
#include "options/range_list.h"
#include "options/utf8.h"
#include "text/positions.h"
#include "text/transforms.h"

namespace vx {

// Only the positions the gaps name are looked up: the letters up to the
// highest of them are counted, and when those are ASCII bytes the
// positions are byte positions.
std::size_t remove_letter_gaps(Text& line, const List& gaps, TextScratch& scratch) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    std::size_t highest = 0;
    for (const ListNode& gap : gaps) {
        highest = std::max(highest, static_cast<std::size_t>(std::max<int>(range_first(gap), 0)));
        if (range_last(gap) >= 0) highest = std::max(highest, static_cast<std::size_t>(range_last(gap)) + 1);
    }
    highest = std::min(highest, count);
    if (ascii_prefix(line.data(), highest) == highest) return remove_gaps(line, gaps, scratch);
    std::vector<std::size_t>& starts = scratch.letter_starts;
    starts.clear();
    const char* const begin = line.data();
    const char* const end = begin + count;
    for (const char* p = begin; p < end && starts.size() <= highest; p += letter_length(p, end)) {
        starts.push_back(static_cast<std::size_t>(p - begin));
    }
    return remove_gaps(line, gaps, scratch, &starts);
}

// The bytes of each letter of several are put in reverse order first, so
// that reversing the whole line puts them back in theirs.
void reverse_letters(Text& line) {
    const std::size_t n = line.size();
    const std::size_t body = (n > 0 && line[n - 1] == '\n') ? n - 1 : n;
    char* const begin = line.data();
    char* const end = begin + body;
    const std::size_t plain = ascii_prefix(begin, body);
    if (plain < body) {
        for (char* p = begin + plain; p < end;) {
            const std::size_t length = letter_length(p, end);
            if (length > 1) std::reverse(p, p + length);
            p += length;
        }
    }
    reverse_line(line);
}

template <class S>
void change_case(S& line, bool upper, std::string& buffer) {
    const std::size_t plain = ascii_prefix(line.data(), line.size());
    if (plain == line.size()) {
        case_fold(line, upper);
        return;
    }
    case_fold(line.data(), plain, upper);
    std::string& out = buffer;
    const std::size_t rest = line.size() - plain;
    if (out.size() < 2 * rest) out.resize(2 * rest);
    const std::size_t n = change_case_letters(line.data() + plain, rest, upper, out.data());
    line.replace(plain, rest, out.data(), n);
}

template void change_case(Text& line, bool upper, std::string& buffer);
template void change_case(std::string& line, bool upper, std::string& buffer);

int affix_each_letter(Text& line, std::string_view text, TextScratch& scratch) {
    // An ASCII line with a placeholder of one byte, or none, is the byte
    // operation's: no byte of a longer letter equals the placeholder.
    const bool placeholder_form = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 255 && text[1] != '\0';
    if (is_ascii(line) && (!placeholder_form || static_cast<unsigned char>(text[1]) < 0x80)) {
        return affix_each_char(line, text);
    }
    // The placeholder form: the byte 255 (never a letter of UTF-8 text but
    // as a letter of its own), then the placeholder letter, then the text.
    std::string_view placeholder;
    if (placeholder_form) {
        const std::size_t length = letter_length(text.data() + 1, text.data() + text.size());
        placeholder = text.substr(1, length);
        text.remove_prefix(1 + length);
    }
    const std::size_t count = text_end(line);
    const bool had_line_feed = count < line.size();
    const char* const begin = line.data();
    const char* const end = begin + count;
    std::string& out = scratch.letters;
    out.clear();
    for (const char* p = begin; p < end;) {
        const std::size_t length = letter_length(p, end);
        const std::string_view letter(p, length);
        if (placeholder.empty()) {
            out.append(text.data(), text.size());
        } else {
            // Each placeholder letter of the text becomes this letter.
            const char* const text_end_at = text.data() + text.size();
            for (const char* t = text.data(); t < text_end_at;) {
                const std::size_t n = letter_length(t, text_end_at);
                if (std::string_view(t, n) == placeholder) out.append(letter.data(), letter.size());
                else out.append(t, n);
                t += n;
            }
        }
        out.append(letter.data(), letter.size());
        p += length;
    }
    if (had_line_feed) out.push_back('\n');
    line.assign(out.data(), out.size());
    return 1;
}

namespace {

// How many bytes a sequence that starts with c has when it is valid.
std::size_t sequence_length(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// Whether the bytes from p to end begin a valid sequence that end cuts
// short: with the smallest bytes allowed after them it would be one.
bool is_cut_letter(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const std::size_t needed = sequence_length(c);
    const std::size_t have = static_cast<std::size_t>(end - p);
    if (needed <= have) return false;
    char completed[4];
    std::memcpy(completed, p, have);
    for (std::size_t i = have; i < needed; ++i) {
        completed[i] = static_cast<char>(i == 1 ? (c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80) : 0x80);
    }
    return decode_letter(completed, completed + needed).length == needed;
}

}  // namespace

// The line reader ends a line after a line feed or after width bytes.
void LetterCaseBlocks::advance(const char* p, std::size_t n) {
    const void* feed = memrchr(p, '\n', n);
    if (feed) {
        const std::size_t after = n - static_cast<std::size_t>(static_cast<const char*>(feed) - p) - 1;
        column_ = after % width_;
    } else {
        column_ = (column_ + n) % width_;
    }
}

// A letter whole within its line goes out in its new case; the bytes of
// one that is not, or of an invalid one, go out as they are.
void LetterCaseBlocks::put_letter(const char* p, std::size_t length, bool whole) {
    const Letter l = decode_letter(p, p + length);
    if (whole && l.length == length && is_valid_code(l.code)) {
        char bytes[4];
        out_.append(bytes, encode_letter(upper_ ? upper_of(l.code) : lower_of(l.code), bytes));
    } else {
        out_.append(p, length);
    }
    advance(p, length);
}

std::string_view LetterCaseBlocks::change(std::span<char> block) {
    const char* p = block.data();
    const char* const end = p + block.size();
    if (held_count_ == 0 && ascii_prefix(p, block.size()) == block.size()) {
        advance(p, block.size());
        return std::string_view(p, block.size());
    }
    out_.clear();
    if (held_count_ > 0) {
        // The letter the last block cut, with this block's first bytes.
        char joined[8];
        std::memcpy(joined, held_, held_count_);
        const std::size_t take = std::min(4 - held_count_, block.size());
        std::memcpy(joined + held_count_, p, take);
        const char* const joined_end = joined + held_count_ + take;
        if (is_cut_letter(joined, joined_end)) {
            // Still cut: a block of a byte or two.
            std::memcpy(held_, joined, held_count_ + take);
            held_count_ += take;
            return {};
        }
        const Letter l = decode_letter(joined, joined_end);
        if (l.length > 1) {
            put_letter(joined, l.length, true);
            p += l.length - held_count_;
        } else {
            // No letter: the held bytes are letters of a byte each.
            out_.append(held_, held_count_);
            advance(held_, held_count_);
        }
        held_count_ = 0;
    }
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            const std::size_t run = ascii_prefix(p, static_cast<std::size_t>(end - p));
            out_.append(p, run);
            advance(p, run);
            p += run;
            continue;
        }
        const std::size_t needed = sequence_length(c);
        if (column_ + needed > width_) {
            // A cut at the width parts this letter, if it is one.
            put_letter(p, 1, false);
            ++p;
            continue;
        }
        if (is_cut_letter(p, end)) {
            held_count_ = static_cast<std::size_t>(end - p);
            std::memcpy(held_, p, held_count_);
            break;
        }
        const std::size_t length = decode_letter(p, end).length;
        put_letter(p, length, true);
        p += length;
    }
    return out_;
}

std::string_view LetterCaseBlocks::finish() {
    out_.assign(held_, held_count_);
    held_count_ = 0;
    return out_;
}

}  // namespace vx
