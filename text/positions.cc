// Cutting a line by position: letter and word gaps, the piece between
// delimiters, and the comparison of two lines on chosen words.
#include "text/positions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/search.h"
#include "base/utf8_search.h"

namespace vx {

std::size_t text_end(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\n') --end;
    return end;
}

namespace {

// One mark per byte of the text, in the caller's scratch buffer.
std::vector<char>& gap_marks(std::vector<char>& marks, std::size_t n) {
    marks.assign(n, 0);
    return marks;
}

// Closes up the line over the marked bytes of its first count bytes; the
// number removed.
std::size_t remove_marked(Text& line, const std::vector<char>& marks, std::size_t count) {
    // Whole runs of kept bytes move at once; the marks are searched with memchr.
    const char* m = marks.data();
    char* p = line.data();
    std::size_t out = 0, i = 0;
    while (i < count) {
        const char* marked = static_cast<const char*>(std::memchr(m + i, 1, count - i));
        const std::size_t j = marked ? static_cast<std::size_t>(marked - m) : count;
        if (j > i) {
            if (out != i) std::memmove(p + out, p + i, j - i);
            out += j - i;
        }
        const char* kept = j < count ? static_cast<const char*>(std::memchr(m + j, 0, count - j)) : nullptr;
        i = kept ? static_cast<std::size_t>(kept - m) : count;
    }
    const std::size_t removed = count - out;
    if (removed > 0) line.erase(out, removed);
    return removed;
}

bool is_word_gap_separator(char c) { return c == ' ' || c == '\t'; }
bool is_y_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

namespace {

// The gaps removed from the text's count bytes, bounds giving the bytes
// from and to of each gap.
template <class Bounds>
std::size_t remove_gaps_within(Text& line, std::size_t count, const List& gaps, TextScratch& scratch, Bounds bounds) {
    // Gap lists come in ascending order: then the kept stretches move up
    // directly. Stretches out of order or overlapping go through marks.
    bool ordered = true;
    std::size_t previous_end = 0;
    for (const ListNode& gap : gaps) {
        auto [from, to] = bounds(gap);
        if (from >= to) continue;
        if (from < previous_end) {
            ordered = false;
            break;
        }
        previous_end = to;
    }
    if (ordered) {
        char* p = line.data();
        std::size_t out = 0, kept_from = 0;
        for (const ListNode& gap : gaps) {
            auto [from, to] = bounds(gap);
            if (from >= to) continue;
            if (from > kept_from && out != kept_from) std::memmove(p + out, p + kept_from, from - kept_from);
            out += from - kept_from;
            kept_from = to;
        }
        if (count > kept_from && out != kept_from) std::memmove(p + out, p + kept_from, count - kept_from);
        out += count - kept_from;
        const std::size_t removed = count - out;
        if (removed > 0) line.erase(out, removed);
        return removed;
    }
    std::vector<char>& marks = gap_marks(scratch.marks, count);
    for (const ListNode& gap : gaps) {
        auto [from, to] = bounds(gap);
        if (from < to) std::memset(marks.data() + from, 1, to - from);
    }
    return remove_marked(line, marks, count);
}

}  // namespace

std::size_t remove_gaps(Text& line, const List& gaps, TextScratch& scratch) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    return remove_gaps_within(line, count, gaps, scratch, [count](const ListNode& gap) {
        const int first = range_first(gap);
        const int last = range_last(gap);
        const std::size_t from = static_cast<std::size_t>(std::max(first, 0));
        const std::size_t to = last < 0 ? count : std::min(static_cast<std::size_t>(last) + 1, count);
        return std::pair<std::size_t, std::size_t>(from, to);
    });
}

std::size_t remove_gaps_at_letters(Text& line, const List& gaps, TextScratch& scratch,
                                   const std::vector<std::size_t>& letter_starts) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    auto start = [count, &letter_starts](std::size_t p) { return p < letter_starts.size() ? letter_starts[p] : count; };
    return remove_gaps_within(line, count, gaps, scratch, [count, &start](const ListNode& gap) {
        const int last = range_last(gap);
        const int first = range_first(gap);
        const std::size_t from = start(static_cast<std::size_t>(std::max(first, 0)));
        const std::size_t to = last < 0 ? count : start(static_cast<std::size_t>(last) + 1);
        return std::pair<std::size_t, std::size_t>(from, to);
    });
}

std::size_t remove_word_gaps(Text& line, const List& gaps, TextScratch& scratch) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    std::vector<char>& marks = gap_marks(scratch.marks, count);
    auto separates = [&](std::size_t i) { return is_word_gap_separator(line[i]) || marks[i]; };
    // From the last gap back to the first: marking a later stretch never
    // changes the numbers of the words before it.
    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap) {
        const int from = std::max(range_first(*gap) + 1, 1);
        const int last = range_last(*gap);
        const bool open = last < 0;
        const int to = last + 1;
        if (!open && from > to) continue;
        std::size_t stretch_start = 0;
        std::size_t stretch_end = count;  // one past the last byte to mark
        bool started = false;
        int word = 0;
        std::size_t i = 0;
        while (i < count) {
            while (i < count && separates(i)) ++i;
            if (i >= count) break;
            const std::size_t word_start = i;
            while (i < count && !separates(i)) ++i;
            ++word;
            if (word == from) {
                stretch_start = word_start;
                started = true;
            }
            if (!open && word == to) {
                stretch_end = i;
                break;
            }
        }
        if (started) std::memset(marks.data() + stretch_start, 1, stretch_end - stretch_start);
    }
    return remove_marked(line, marks, count);
}

std::optional<Piece> find_between(std::string_view line, std::string_view left, std::string_view right, bool fold,
                                  bool from_last, bool keep, Letters letters) {
    // The first occurrence of a delimiter from from on, or with from_last
    // the last of those found one after another; its start and length.
    auto occurrence = [&](std::string_view delimiter, std::size_t from) -> std::optional<Piece> {
        const LetterSearch search(delimiter, fold, letters);
        std::optional<Piece> found;
        do {
            const Found f = search.find(line.data() + from, line.size() - from);
            if (!f) break;
            found = Piece{static_cast<std::size_t>(f.at - line.data()), f.length};
            from = found->start + found->length;
        } while (from_last);
        return found;
    };
    std::size_t start = 0, left_length = 0;
    if (!left.empty()) {
        const std::optional<Piece> l = occurrence(left, 0);
        if (!l) return std::nullopt;
        start = l->start + l->length;
        left_length = l->length;
    }
    std::size_t stop = line.size(), right_length = 0;
    if (!right.empty()) {
        const std::optional<Piece> r = occurrence(right, start);
        if (!r) return std::nullopt;
        stop = r->start;
        right_length = r->length;
    }
    if (keep) return Piece{start - left_length, stop + right_length - (start - left_length)};
    return Piece{start, stop - start};
}

std::optional<Text> cut_between(std::string_view line, std::string_view left, std::string_view right, bool fold,
                                bool from_last, bool keep) {
    const std::optional<Piece> piece = find_between(line, left, right, fold, from_last, keep);
    if (!piece) return std::nullopt;
    return to_text(line.substr(piece->start, piece->length));
}

std::optional<Piece> find_between_pairs(std::string_view line, const List& lefts, const List& rights, bool fold,
                                        bool from_last, bool keep, Letters letters) {
    auto l = lefts.begin();
    auto r = rights.begin();
    while (l != lefts.end() || r != rights.end()) {
        const std::string_view left = l != lefts.end() ? std::string_view(l->text) : std::string_view();
        const std::string_view right = r != rights.end() ? std::string_view(r->text) : std::string_view();
        if (left.empty() && right.empty()) return Piece{0, line.size()};
        if (std::optional<Piece> piece = find_between(line, left, right, fold, from_last, keep, letters)) return piece;
        if (l != lefts.end()) ++l;
        if (r != rights.end()) ++r;
    }
    return std::nullopt;
}

std::optional<Text> cut_between_pairs(std::string_view line, const List& lefts, const List& rights, bool fold,
                                      bool from_last, bool keep) {
    const std::optional<Piece> piece = find_between_pairs(line, lefts, rights, fold, from_last, keep);
    if (!piece) return std::nullopt;
    return to_text(line.substr(piece->start, piece->length));
}

int compare_from_word(std::optional<std::string_view> a, std::optional<std::string_view> b, int first, int last) {
    if (!a && !b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    // Leading blanks, then first - 1 words each with the blanks after it.
    auto skip_to_word = [first](std::string_view s) {
        std::size_t i = 0;
        while (i < s.size() && is_y_separator(s[i])) ++i;
        for (int w = 1; w < first; ++w) {
            while (i < s.size() && !is_y_separator(s[i])) ++i;
            while (i < s.size() && is_y_separator(s[i])) ++i;
        }
        return s.substr(i);
    };
    const std::string_view ra = skip_to_word(*a);
    const std::string_view rb = skip_to_word(*b);
    if (ra.empty() && rb.empty()) return 0;
    if (rb.empty()) return -1;
    if (ra.empty()) return 1;
    // Byte by byte as signed values; the end of a line compares as a 0 byte.
    // Once word last is done in both lines they agree, whichever separator
    // or the line's end closes it, so that the last line of an input
    // without its line feed still repeats a line that had one.
    int word = first;
    bool between = false;
    for (std::size_t i = 0;; ++i) {
        const bool a_closed = i >= ra.size() || is_y_separator(ra[i]);
        const bool b_closed = i >= rb.size() || is_y_separator(rb[i]);
        if (a_closed && b_closed && word >= last) return 0;
        const signed char ca = i < ra.size() ? static_cast<signed char>(ra[i]) : 0;
        const signed char cb = i < rb.size() ? static_cast<signed char>(rb[i]) : 0;
        if (cb < ca) return 1;
        if (cb > ca) return -1;
        if (ca == 0) return 0;
        if (is_y_separator(ca)) {
            between = true;
        } else if (between) {
            between = false;
            if (++word > last) return 0;
        }
    }
}

int same_words(const List& words, std::optional<std::string_view> previous, std::optional<std::string_view> current) {
    if (words.empty()) return 1;
    if (!previous && !current) return 0;
    if (!previous || !current) return 1;
    for (const ListNode& node : words) {
        const int v = node.value16();
        if (v >= 0) continue;
        if (const int r = compare_from_word(previous, current, -v, -v)) return r;
    }
    return 0;
}

}  // namespace vx
