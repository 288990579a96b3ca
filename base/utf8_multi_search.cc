// The multi-string search that ignores the case of UTF-8 letters: the
// anchors of the strings (a few letters each, in every case form) found by
// the multi-string search over bytes, each place checked around it letter
// by letter, and a search of each string on its own as the fallback for
// anchors that keep failing.
#include "base/utf8_multi_search.h"

#include <algorithm>
#include <string>

#include "base/bytes.h"

namespace vx {

namespace {

// An anchor has at most this many forms, fewer when many strings share the
// filter of the multi-string search, whose eight groups serve the forms
// best when about two share each (measured on three grips of Greek, Latin
// and CJK letters in text of the same), and at most this many letters.
constexpr std::size_t kMostForms = 8;
constexpr std::size_t kMostAnchorLetters = 16;

// After this many places that failed, plus one per 16 bytes searched, the
// search goes on with the search of each string (as the byte search does).
constexpr std::size_t kCandidateAllowance = 64;

// A string's letters by their fold_of keys.
std::vector<char32_t> keys_of(std::string_view s) {
    std::vector<char32_t> keys;
    const char* const end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        std::size_t length = 0;
        keys.push_back(fold_of_letter(p, end, length));
        p += length;
    }
    return keys;
}

// The forms of a letter as the multi-string search compares them: each
// letter of its case class, ASCII letters in upper case (the search takes
// a-z as A-Z), each form once.
std::vector<std::string> forms_of(char32_t key) {
    char32_t members[kMaxCaseClass];
    const std::size_t n = case_class(key, members);
    std::vector<std::string> forms;
    for (std::size_t i = 0; i < n; ++i) {
        char bytes[4];
        std::string form(bytes, encode_letter(members[i], bytes));
        case_fold(form, true);
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
    return forms;
}

// How well a letter tells places apart, in about bits: an ASCII byte by
// how rare it is in ordinary text, a longer letter by its length, one bit
// less for each doubling of its forms.
int letter_bits(char32_t key) {
    if (key < 0x80) return static_cast<int>(256 - byte_rank(static_cast<char>(key))) / 32;
    char bytes[4];
    return 2 + 2 * static_cast<int>(encode_letter(key, bytes));
}

int bits_lost(std::size_t forms) {
    int bits = 0;
    while ((std::size_t{1} << bits) < forms) ++bits;
    return bits;
}

// A string's anchor: its first letter and the byte strings of its forms;
// whole when they are the whole string.
struct Anchor {
    std::size_t letter = 0;
    bool invalid = false;
    bool whole = false;
    std::vector<std::string> forms;
};

// The stretch of valid letters that tells places apart best with at most
// budget forms (every form of each letter with every form of the others);
// when no letter has so few, the letter with the fewest. A string of bytes
// that start no sequence alone is anchored by its first.
Anchor anchor_of(const std::vector<char32_t>& keys, std::size_t budget) {
    const std::size_t m = keys.size();
    std::vector<std::vector<std::string>> forms(m);
    for (std::size_t i = 0; i < m; ++i) forms[i] = forms_of(keys[i]);
    std::size_t best_from = m, best_to = m, best_count = 0;
    int best_bits = 0;
    for (std::size_t from = 0; from < m; ++from) {
        std::size_t count = 1;
        int bits = 0;
        for (std::size_t to = from; to < m && to < from + kMostAnchorLetters && is_valid_code(keys[to]); ++to) {
            count *= forms[to].size();
            if (count > budget) break;
            bits += letter_bits(keys[to]);
            const int score = bits - bits_lost(count);
            const bool longer = to + 1 - from > best_to - best_from;
            if (best_from == m || score > best_bits ||
                (score == best_bits && (count < best_count || (count == best_count && longer)))) {
                best_from = from;
                best_to = to + 1;
                best_bits = score;
                best_count = count;
            }
        }
    }
    if (best_from == m) {
        for (std::size_t i = 0; i < m; ++i) {
            if (!is_valid_code(keys[i])) continue;
            if (best_from == m || forms[i].size() < forms[best_from].size()) best_from = i;
        }
        best_to = best_from + 1;
    }
    Anchor a;
    if (best_from == m) {
        a.invalid = true;
        a.forms = forms[0];
        return a;
    }
    a.letter = best_from;
    a.whole = best_from == 0 && best_to == m;
    a.forms = {std::string()};
    for (std::size_t i = best_from; i < best_to; ++i) {
        std::vector<std::string> longer;
        for (const std::string& head : a.forms) {
            for (const std::string& tail : forms[i]) longer.push_back(head + tail);
        }
        a.forms = std::move(longer);
    }
    return a;
}

std::size_t budget_of(std::size_t strings) {
    return std::clamp<std::size_t>(16 / strings, 1, kMostForms);
}

// What the searches of a set of strings are made of: each string's anchor,
// the forms of all anchors, and the ASCII keys of the strings whose keys
// are all ASCII.
struct Parts {
    std::vector<Anchor> anchors;
    std::vector<std::string> forms;
    std::vector<std::string> ascii;
};

Parts parts_of(std::span<const std::string_view> strings) {
    Parts parts;
    const std::size_t budget = budget_of(strings.size());
    for (std::string_view s : strings) {
        const std::vector<char32_t> keys = keys_of(s);
        parts.anchors.push_back(anchor_of(keys, budget));
        for (const std::string& f : parts.anchors.back().forms) parts.forms.push_back(f);
        if (std::all_of(keys.begin(), keys.end(), [](char32_t k) { return k < 0x80; })) {
            parts.ascii.emplace_back(keys.begin(), keys.end());
        }
    }
    return parts;
}

std::vector<std::string_view> views_of(const std::vector<std::string>& strings) {
    return std::vector<std::string_view>(strings.begin(), strings.end());
}

}  // namespace

bool FoldedMultiSearch::accepts(std::span<const std::string_view> strings) {
    if (strings.empty()) return false;
    if (std::any_of(strings.begin(), strings.end(), [](std::string_view s) { return s.empty(); })) return false;
    const Parts parts = parts_of(strings);
    return MultiSearch::accepts(views_of(parts.forms), true) &&
           (parts.ascii.empty() || MultiSearch::accepts(views_of(parts.ascii), true));
}

bool FoldedMultiSearch::folds_as_bytes(std::span<const std::string_view> strings) {
    return std::all_of(strings.begin(), strings.end(),
                       [](std::string_view s) { return std::all_of(s.begin(), s.end(), folds_as_one_byte); });
}

FoldedMultiSearch::FoldedMultiSearch(std::span<const std::string_view> strings) {
    const Parts parts = parts_of(strings);
    patterns_.reserve(strings.size());
    for (std::size_t k = 0; k < strings.size(); ++k) {
        const Anchor& a = parts.anchors[k];
        Pattern& p = patterns_.emplace_back(Pattern{FoldedSearch(strings[k]), a.letter, a.invalid, {}, {}});
        for (const std::string& f : a.forms) {
            form_pattern_.push_back(static_cast<std::uint32_t>(k));
            if (a.whole) p.whole.push_back(to_text(f));
            const unsigned b = static_cast<unsigned char>(f[0]);
            p.first_bytes[b >> 6] |= std::uint64_t{1} << (b & 63);
            longest_form_ = std::max(longest_form_, f.size());
        }
    }
    anchors_.emplace(views_of(parts.forms), true, MultiSearch::Method::best, Letters::utf8);
    if (!parts.ascii.empty()) ascii_.emplace(views_of(parts.ascii), true);
}

const char* FoldedMultiSearch::find_ascii(const char* text, std::size_t n) const {
    return ascii_ ? ascii_->find(text, n) : nullptr;
}

// The start of the first occurrence of a string whose anchor begins at at,
// or null.
const char* FoldedMultiSearch::occurrence_at(const char* text, const char* at, const char* end) const {
    const char folded = fold_upper(*at);
    const char* best = nullptr;
    for (const Pattern& p : patterns_) {
        if (!p.may_begin_at(folded)) continue;
        if (p.anchor_invalid && !is_letter_boundary(text, at, end)) continue;
        const Found f = p.whole.empty() ? p.search.match_around(text, end, at, p.anchor_letter) : whole_at(p, at, end);
        if (f && (!best || f.at < best)) best = f.at;
    }
    return best;
}

// Each place where the multi-string search finds a form is checked for
// every string whose anchor may begin there, unless the form is all of its
// string: the search has then compared it already. The search finds an
// occurrence no other one ends before, so a form that begins before it
// ends after it. An occurrence of a string anchored there is the answer:
// none of another ends before its start, as its anchor's form ends after
// the place found. Else the places of the longest form before it are
// checked, in order, and the first that holds a string gives the answer:
// an occurrence that ended before it would have had its anchor found first.
const char* FoldedMultiSearch::find_letters(const char* text, std::size_t n) const {
    const char* const end = text + n;
    const char* checked = text;  // every place before it is checked
    std::size_t failures = 0;
    while (checked < end) {
        std::size_t form = 0;
        const char* hit = anchors_->find(checked, static_cast<std::size_t>(end - checked), form);
        if (!hit) return nullptr;
        if (!patterns_[form_pattern_[form]].whole.empty()) return hit;
        if (const char* found = occurrence_at(text, hit, end)) return found;
        for (const char* at = hit - std::min<std::size_t>(longest_form_ - 1, static_cast<std::size_t>(hit - checked));
             at < hit; ++at) {
            if (const char* found = occurrence_at(text, at, end)) return found;
        }
        checked = hit + 1;
        if (++failures > kCandidateAllowance + static_cast<std::size_t>(checked - text) / 16) {
            return find_linear(text, end);
        }
    }
    return nullptr;
}

// A form of a string that is its own anchor, starting at at: ASCII letters
// in either case, the other bytes as they are.
Found FoldedMultiSearch::whole_at(const Pattern& p, const char* at, const char* end) {
    for (const Text& form : p.whole) {
        if (form.size() > static_cast<std::size_t>(end - at)) continue;
        std::size_t i = 0;
        while (i < form.size() && fold_upper(at[i]) == form[i]) ++i;
        if (i == form.size()) return {at, form.size()};
    }
    return {};
}

// The first occurrence of each string, each searched only up to where one
// found before could still be preceded: an occurrence that starts before
// it ends within four bytes a letter of the string. A letter the cut parts
// becomes bytes of their own, but only an occurrence that ends there could
// hold them, and it starts too late to count.
const char* FoldedMultiSearch::find_linear(const char* text, const char* end) const {
    const char* best = nullptr;
    for (const Pattern& p : patterns_) {
        std::size_t n = static_cast<std::size_t>(end - text);
        if (best) n = std::min(n, static_cast<std::size_t>(best - text) + 4 * p.search.keys().size());
        const Found f = p.search.find_letters(text, n);
        if (f && (!best || f.at < best)) best = f.at;
    }
    return best;
}

}  // namespace vx
