// The mask filter of -m: occurrences tested against the pre-marks, joined
// by post-mark separators, everything else removed.
#include "text/mask.h"

#include <array>
#include <vector>

#include "base/search.h"
#include "base/utf8_search.h"

namespace vx {

Text marks_from_codes(const List* codes) {
    if (!codes || codes->empty()) return to_text(" \n");
    Text marks;
    for (const ListNode& node : *codes) {
        const std::int16_t v = node.value16();
        if (v == 0) break;
        const char c = static_cast<char>(v & 0xFF);
        if (c != '\0') marks.push_back(c);
    }
    return marks;
}

namespace {

// Membership of a byte in a mark set; NUL never belongs.
class MarkSet {
public:
    explicit MarkSet(std::string_view marks) : empty_(marks.empty()), first_(marks.empty() ? '\0' : marks[0]) {
        for (char c : marks) {
            if (c != '\0') in_[static_cast<unsigned char>(c)] = true;
        }
    }
    bool empty() const { return empty_; }
    char first() const { return first_; }
    bool has(char c) const { return in_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> in_{};
    bool empty_;
    char first_;
};

}  // namespace

int mask_filter(Text& line, const List& masks, std::string_view pre_marks, std::string_view post_marks, bool fold,
                TextScratch& scratch, Letters letters) {
    const std::size_t n = line.size();
    if (n == 0 || masks.empty()) return mask_no_match;
    const MarkSet pre(pre_marks);
    const MarkSet post(post_marks);
    // One keep flag per byte, in the caller's scratch buffer.
    std::vector<char>& keep = scratch.marks;
    keep.assign(n, 0);
    bool matched = false;
    // The line differs from what it was exactly when a separator was
    // overwritten (always with a different byte) or a byte is dropped, so
    // no copy of the line is needed to tell.
    bool overwritten = false;
    constexpr std::size_t no_separator = static_cast<std::size_t>(-1);
    std::size_t leftmost_separator = no_separator;
    bool separator_dropped_for_good = false;

    for (const ListNode& mask : masks) {
        const LetterSearch search(mask.text, fold, letters);
        std::size_t i = 0;
        while (i < n) {
            const Found found = search.find(line.data() + i, n - i);
            if (!found) break;
            const std::size_t s = static_cast<std::size_t>(found.at - line.data());
            const std::size_t e = s + found.length;
            const bool start_ok = pre.empty() || s == 0 || pre.has(line[s - 1]);
            const bool end_ok = pre.empty() || e == n || pre.has(line[e]);
            if (!start_ok || !end_ok) {
                // Every search from i up to s would find this same occurrence
                // again, so the next one to try starts one byte after it.
                i = s + 1;
                continue;
            }
            if (!post.empty()) {
                if (s > 0 && !post.has(line[s - 1])) {
                    line[s - 1] = post.first();
                    overwritten = true;
                }
                if (e < n && !post.has(line[e])) {
                    line[e] = post.first();
                    overwritten = true;
                }
            }
            for (std::size_t b = s; b < e; ++b) keep[b] = 1;
            if (!post.empty() && s > 0) {
                keep[s - 1] = 1;
                if (leftmost_separator == no_separator || s - 1 < leftmost_separator) leftmost_separator = s - 1;
            } else {
                separator_dropped_for_good = true;
            }
            matched = true;
            i = e;
        }
    }
    if (!separator_dropped_for_good && leftmost_separator != no_separator) keep[leftmost_separator] = 0;

    std::size_t out = 0;
    for (std::size_t b = 0; b < n; ++b) {
        if (keep[b]) line[out++] = line[b];
    }
    line.resize(out);
    if (out == 0) return mask_emptied;
    if (overwritten || out != n) return mask_changed;
    return matched ? mask_unchanged : mask_no_match;
}

}  // namespace vx
