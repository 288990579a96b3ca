// Range lists from pairs of number options, and the tests against them.
#include "options/range_list.h"

#include <algorithm>
#include <string_view>

namespace vx {

namespace {

bool node_less(const ListNode& a, const ListNode& b, bool by_text) {
    if (by_text) return std::string_view(a.text) < std::string_view(b.text);
    return a.value16() < b.value16();
}

}  // namespace

// A stable merge sort (std::list::sort) in place of a selection sort: the
// order it gives is the one stable order, so the result is the same, and a
// directory of ten thousand names sorts in n log n. A list that is already
// in order is left as it is, and then no node moved.
bool sort_list(List& list, bool by_text) {
    auto less = [by_text](const ListNode& a, const ListNode& b) { return node_less(a, b, by_text); };
    if (std::is_sorted(list.begin(), list.end(), less)) return false;
    list.sort(less);
    return true;
}

List merge_ranges(const List& on, const List& off) {
    List out;
    auto on_it = on.begin();
    auto off_it = off.begin();
    // 1. Values of 0 and below are passed over at the front of both lists.
    while (on_it != on.end() && on_it->value16() <= 0) ++on_it;
    while (off_it != off.end() && off_it->value16() <= 0) ++off_it;
    // 2. Nothing left: no restriction.
    if (on_it == on.end() && off_it == off.end()) return out;
    const bool on_given = on_it != on.end();
    const bool off_given = off_it != off.end();
    const std::int16_t first_on = on_given ? on_it->value16() : 0;
    const std::int16_t first_off = off_given ? off_it->value16() : 0;

    for (;;) {
        // 3. On step: from the on value (1 without any) to the first off
        // value at or after it; none gives an open end and the last step.
        const std::int16_t first = on_it != on.end() ? on_it->value16() : 1;
        auto last_it = off_it;
        while (last_it != off.end() && last_it->value16() < first) ++last_it;
        const bool open_end = last_it == off.end();
        const std::int16_t last = open_end ? -1 : last_it->value16();
        if (!(first == 1 && last == -1)) out.push_back(make_range(first, last));
        if (open_end) break;
        if (on_it != on.end()) ++on_it;
        off_it = last_it;
        // 4. Off step: the next on value at or after the off value.
        const std::int16_t end_value = off_it->value16();
        while (on_it != on.end() && on_it->value16() < end_value) ++on_it;
        if (on_it == on.end()) break;
        ++off_it;
    }
    // 5. An off value before the first on value: on from the start.
    if (on_given && off_given && first_off < first_on) out.push_front(make_range(1, first_off));
    return out;
}

List ranges_to_gaps(const List& on_ranges) {
    List gaps;
    if (on_ranges.empty()) return gaps;
    const std::int16_t first = range_first(on_ranges.front());
    if (first > 1) gaps.push_back(make_range(0, static_cast<std::int16_t>(first - 2)));
    for (auto it = on_ranges.begin(); it != on_ranges.end(); ++it) {
        const std::int16_t last = range_last(*it);
        if (last == -1) break;
        auto next = std::next(it);
        const std::int16_t gap_last = next == on_ranges.end() ? -1 : static_cast<std::int16_t>(range_first(*next) - 2);
        gaps.push_back(make_range(last, gap_last));
    }
    return gaps;
}

List range_list(const List& number_options, char on, char off, bool gaps) {
    List on_values = filter_letter(number_options, on);
    List off_values = filter_letter(number_options, off);
    sort_list(on_values, false);
    sort_list(off_values, false);
    List ranges = merge_ranges(on_values, off_values);
    if (!gaps) return ranges;
    return ranges_to_gaps(ranges);
}

RangeTest range_test(const List& ranges, std::int32_t n) {
    if (ranges.empty() || n < 0) return range_outside;
    for (const ListNode& r : ranges) {
        const std::int32_t first = range_first(r);
        const std::int32_t last = range_last(r);
        if (first <= n && (last < 0 || n <= last)) return range_inside;
    }
    const std::int32_t last = range_last(ranges.back());
    return (last >= 0 && last < n) ? range_beyond : range_outside;
}

}  // namespace vx
