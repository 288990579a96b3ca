// List operations and letter filters over the owning ListNode list.
#include "base/list.h"

namespace vx {

// Relinks the nodes without allocating or copying, so the live-block count stays the same; a and b
// must be different lists.
void list_concat(List& a, List& b) { a.splice(a.end(), b); }

void list_insert_after(List& list, List::iterator position, List& b) {
    // splice inserts before its argument, hence the step to the successor; position must therefore
    // point at a node, not be end().
    list.splice(std::next(position), b);
}

List filter_letters(const List& list, std::string_view letters) {
    List out;
    for (const ListNode& n : list) {
        // Nodes with key 0 stay out even if letters contains a zero byte.
        if (n.key != 0 && letters.find(n.key) != std::string_view::npos) out.push_back(n);
    }
    return out;
}

List filter_letter(const List& list, char letter) {
    List out;
    for (const ListNode& n : list) {
        if (n.key == letter && letter != 0) out.push_back(n);
    }
    return out;
}

List filter_letter_map(const List& list, char letter, std::int16_t first, std::int16_t second) {
    List out;
    for (const ListNode& n : list) {
        if (n.key != letter || letter == 0) continue;
        std::int16_t v = n.value16();
        if (v != first && v != second) continue;
        ListNode copy = n;
        if (v == first) v = 0;
        // Tests the v just rewritten, so with first 5 and second 0 a node of 5 becomes 0, then 1.
        if (v == second) v = 1;
        copy.value = v;
        out.push_back(std::move(copy));
    }
    return out;
}

std::int16_t list_has_value(const List& list, std::int16_t v) {
    for (const ListNode& n : list) {
        // A found 0 is reported as 1, since 0 means not found.
        if (n.value16() == v) return v == 0 ? 1 : v;
    }
    return 0;
}

std::int16_t list_extreme(const List& list, bool max) {
    if (list.empty()) return 0;
    // Starting from a node's value rather than 0 keeps the maximum of -5 and -3 at -3.
    std::int16_t best = list.front().value16();
    for (const ListNode& n : list) {
        std::int16_t v = n.value16();
        if (max ? v > best : v < best) best = v;
    }
    return best;
}

}  // namespace vx
