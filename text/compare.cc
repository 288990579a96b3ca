// Comparison modes of -G# and -M#: preparing both sides under a mode and
// matching them, for single patterns, the grip list and the marker list.
#include "text/compare.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/search.h"
#include "text/wild_match.h"

namespace vx {

bool mode_case_ignored(std::int16_t mode) { return (mode >= 2 && mode <= 9) || mode >= 12; }
bool mode_spaces_normalised(std::int16_t mode) { return (mode >= 4 && mode <= 9) || mode >= 14; }
bool mode_wildcard(std::int16_t mode) { return mode < 0 || mode > 9; }
bool mode_inside(std::int16_t mode) {
    if (!mode_wildcard(mode)) return mode != 0 && mode != 2 && mode != 4;
    return mode == 11 || mode == 13 || mode >= 15;
}

ModeTraits mode_traits(std::int16_t mode) {
    ModeTraits t;
    t.case_ignored = mode_case_ignored(mode);
    t.spaces_normalised = mode_spaces_normalised(mode);
    t.wildcard = mode_wildcard(mode);
    t.inside = mode_inside(mode);
    return t;
}

std::size_t normalise_blanks(std::string_view text, bool fold, char* out) {
    const std::size_t n = text.size();
    std::size_t tail = n;
    while (tail > 0 && text[tail - 1] == '\n') --tail;
    std::size_t start = 0;
    while (start < tail && is_blank(text[start])) ++start;
    std::size_t o = 0;
    bool pending_blank = false;
    for (std::size_t i = start; i < tail; ++i) {
        const char c = text[i];
        if (is_blank(c)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank) {
            out[o++] = ' ';
            pending_blank = false;
        }
        out[o++] = fold ? fold_upper(c) : c;
    }
    // A run of blanks before the line-feed tail is dropped with pending_blank.
    for (std::size_t i = tail; i < n; ++i) out[o++] = '\n';
    return o;
}

ModeSides mode_sides(std::int16_t mode, Letters letters) {
    ModeSides s;
    s.traits = mode_traits(mode);
    s.letters = letters;
    if (letters == Letters::utf8 && s.traits.case_ignored) {
        s.fold_in_search = s.traits.inside && !s.traits.wildcard;
        s.fold_letters = !s.fold_in_search;
    }
    return s;
}

namespace {

// The most bytes a side of text.size() bytes takes once prepared: a letter
// folded may be a byte longer than itself.
std::size_t prepared_room(std::size_t n, const ModeSides& s) { return s.fold_letters ? 2 * n : n; }

// Folds and normalises a side as the mode asks; writes at most
// prepared_room bytes. Folding touches no blank, tab or line feed, so the
// folded side is normalised in place.
std::size_t prepare_text(std::string_view text, const ModeSides& s, char* out) {
    const ModeTraits& t = s.traits;
    if (s.fold_letters) {
        const std::size_t n = fold_letters(text.data(), text.size(), out);
        return t.spaces_normalised ? normalise_blanks(std::string_view(out, n), false, out) : n;
    }
    const bool fold = t.case_ignored && !s.fold_in_search;
    if (t.spaces_normalised) return normalise_blanks(text, fold, out);
    if (fold) {
        for (std::size_t i = 0; i < text.size(); ++i) out[i] = fold_upper(text[i]);
    } else {
        std::copy(text.begin(), text.end(), out);
    }
    return text.size();
}

// The pattern side: prepared as the line is, and in the inside wildcard
// modes a non-empty pattern is wrapped in stars.
template <class Buffer>
void prepare_pattern(std::string_view pattern, const ModeSides& s, Buffer& out) {
    const ModeTraits& t = s.traits;
    const bool wrap = t.wildcard && t.inside;
    out.resize(prepared_room(pattern.size(), s) + 2);
    std::size_t n = prepare_text(pattern, s, out.data() + (wrap ? 1 : 0));
    if (wrap && n > 0) {
        out[0] = '*';
        out[n + 1] = '*';
        n += 2;
    }
    out.resize(n);
}

// The line side: the line itself when the mode neither folds nor
// normalises; otherwise a copy in the buffer, which only ever grows.
template <class Buffer>
std::string_view prepare_line(std::string_view line, const ModeSides& s, Buffer& buffer) {
    const ModeTraits& t = s.traits;
    if (!t.spaces_normalised && (!t.case_ignored || s.fold_in_search)) return line;
    const std::size_t room = prepared_room(line.size(), s);
    if (buffer.size() < room) buffer.resize(room);
    const std::size_t n = prepare_text(line, s, buffer.data());
    return std::string_view(buffer.data(), n);
}

// The inside search of a pattern without a prepared one: out of line, so
// that the common way keeps a small frame.
[[gnu::noinline]] bool found_inside(std::string_view pattern, std::string_view line, const ModeSides& s) {
    return static_cast<bool>(LetterSearch(pattern, s.fold_in_search, s.letters).find(line.data(), line.size()));
}

// search, when given, is the inside byte search prepared for the pattern.
int match_prepared(std::string_view pattern, std::string_view line, const ModeSides& s,
                   const SubstringSearch* search = nullptr) {
    const ModeTraits& t = s.traits;
    if (pattern.empty() && line.empty()) return 1;
    if (line.empty()) return 0;
    if (pattern.empty()) return (t.wildcard || t.inside) ? 1 : 0;
    if (t.wildcard) return wild_match(line, pattern, s.letters) ? 1 : 0;
    if (t.inside) {
        if (search) return search->find(line.data(), line.size()) ? 1 : 0;
        return found_inside(pattern, line, s) ? 1 : 0;
    }
    return line == pattern ? 1 : 0;
}

// The same for the inside modes that ignore the case of UTF-8 letters in
// the search, on a line that is not empty; ascii_line, that it holds no
// byte of 0x80 or above.
int match_folded(std::string_view pattern, std::string_view line, const FoldedSearch& search, bool ascii_line) {
    if (pattern.empty()) return 1;
    return (ascii_line ? search.find_ascii(line.data(), line.size()) : search.find_letters(line.data(), line.size()))
               ? 1
               : 0;
}


}  // namespace

int compare_line(std::string_view pattern, std::string_view line, std::int16_t mode, TextScratch& scratch,
                 Letters letters) {
    const ModeSides s = mode_sides(mode, letters);
    prepare_pattern(pattern, s, scratch.pattern);
    return match_prepared(scratch.pattern, prepare_line(line, s, scratch.line), s);
}

PreparedPattern::PreparedPattern(std::string_view pattern, std::int16_t mode, Letters letters)
    : sides_(mode_sides(mode, letters)) {
    prepare_pattern(pattern, sides_, pattern_);
}

int PreparedPattern::compare(std::string_view line) {
    return match_prepared(pattern_, prepare_line(line, sides_, line_buffer_), sides_);
}

int grip_match(std::string_view line, const List& patterns, std::int16_t mode, bool all, TextScratch& scratch) {
    if (patterns.empty() || line.empty()) return 0;
    for (const ListNode& p : patterns) {
        const int matched = compare_line(p.text, line, mode, scratch);
        if (all && !matched) return 0;
        if (!all && matched) return 1;
    }
    return all ? 1 : 0;
}

GripMatcher::GripMatcher(const List& patterns, std::int16_t mode, bool all, Letters letters)
    : sides_(mode_sides(mode, letters)), all_(all) {
    patterns_.reserve(patterns.size());
    for (const ListNode& p : patterns) {
        patterns_.emplace_back();
        prepare_pattern(p.text, sides_, patterns_.back());
    }
    // The patterns are in place now: the searches may point into them.
    if (sides_.fold_in_search) {
        folded_.reserve(patterns_.size());
        for (const Text& p : patterns_) folded_.emplace_back(p);
        return;
    }
    searches_.reserve(patterns_.size());
    for (const Text& p : patterns_) searches_.emplace_back(p, false);
}

int GripMatcher::match(std::string_view line) {
    if (patterns_.empty() || line.empty()) return 0;
    if (sides_.fold_in_search) return match_letters(line);
    // Every pattern sees the same prepared line, so it is prepared once.
    const std::string_view prepared = prepare_line(line, sides_, line_buffer_);
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        const int matched = match_prepared(patterns_[i], prepared, sides_, &searches_[i]);
        if (all_ && !matched) return 0;
        if (!all_ && matched) return 1;
    }
    return all_ ? 1 : 0;
}

// The searches ignore the case of UTF-8 letters and take the line as it
// is; whether it is ASCII is seen once.
int GripMatcher::match_letters(std::string_view line) {
    const bool ascii = is_ascii(line);
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        const int matched = match_folded(patterns_[i], line, folded_[i], ascii);
        if (all_ && !matched) return 0;
        if (!all_ && matched) return 1;
    }
    return all_ ? 1 : 0;
}

int MarkerMatcher::match(const ListNode& marker, std::string_view line) {
    if (&marker != prepared_for_) {
        prepare_pattern(marker.text, sides_, pattern_);
        search_.emplace(pattern_, sides_.fold_in_search, sides_.letters);
        prepared_for_ = &marker;
    }
    if (sides_.fold_in_search) {
        return line.empty() ? (pattern_.empty() ? 1 : 0) : match_folded(pattern_, line, *search_->folded(), is_ascii(line));
    }
    return match_prepared(pattern_, prepare_line(line, sides_, line_buffer_), sides_, &search_->bytes());
}

int toggle_match(std::string_view line, List::const_iterator& current, List::const_iterator end, char letter,
                 bool& state, MarkerMatcher& matcher, std::optional<List::const_iterator> wrap) {
    if (current == end) return toggle_none;
    // The marker after it, or end when it is the last and the list does not
    // wrap. wraps counts the returns to the wrap marker.
    int wraps = 0;
    auto next_of = [&](List::const_iterator it) {
        ++it;
        if (it == end && wrap) {
            it = *wrap;
            ++wraps;
        }
        return it;
    };
    // Passes over empty markers from current: each with a next marker flips
    // the state; the last one of the list flips nothing and ends the list.
    // Coming back to the wrap marker twice without a marker to look for
    // means the repeating part holds only empty markers: the list is used up.
    auto pass_empty = [&]() {
        wraps = 0;
        while (current != end && current->text.empty()) {
            const auto next = next_of(current);
            if (next == end || wraps > 1) {
                current = end;
                return;
            }
            current = next;
            state = !state;
        }
    };
    pass_empty();
    if (current == end) return toggle_none;
    if (!matcher.match(*current, line)) return toggle_none;
    state = !state;
    const int result = (current->key != 0 && current->key == letter) ? toggle_letter : toggle_other;
    current = next_of(current);
    pass_empty();
    return result;
}

}  // namespace vx
