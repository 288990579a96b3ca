// The one list type of the system: ListNode items in an owning, counted,
// doubly linked list, with the list operations and the letter filters.
#pragma once

#include <cstdint>
#include <list>
#include <string_view>

#include "base/memory.h"

namespace vx {

// One item of a list. Option nodes use value as a signed 16-bit number;
// range nodes hold the first number in the low and the last in the high
// 16 bits. key is the option letter, 0 where no letter applies.
struct ListNode {
    std::int32_t value = 0;
    Text text;
    bool has_text = true;  // false only for a char-code option not yet resolved
    char key = 0;

    std::int16_t value16() const { return static_cast<std::int16_t>(value); }
};

// A list owns its nodes and their texts; every node is one counted block.
using List = std::list<ListNode, CountingAllocator<ListNode>>;

inline ListNode make_node(std::string_view text, char key = 0, std::int32_t value = 0) {
    ListNode n;
    n.text = to_text(text);
    n.key = key;
    n.value = value;
    return n;
}

// Links b after a's tail; b is left empty.
void list_concat(List& a, List& b);

// Puts the whole of b between position and its successor; b is left empty.
void list_insert_after(List& list, List::iterator position, List& b);

// Copies of the nodes whose key is in the letter set, in list order.
List filter_letters(const List& list, std::string_view letters);
List filter_letter(const List& list, char letter);

// Copies of the nodes of that letter whose 16-bit value equals first or
// second; in each copy first becomes 0, then second becomes 1.
List filter_letter_map(const List& list, char letter, std::int16_t first, std::int16_t second);

// For v != 0: v when some node has the 16-bit value v, else 0.
// For v == 0: 1 when some node has value 0, else 0.
std::int16_t list_has_value(const List& list, std::int16_t v);

// Largest (max) or smallest 16-bit value, compared signed; 0 for an empty list.
std::int16_t list_extreme(const List& list, bool max);

}  // namespace vx

namespace vx {

// Range nodes: the first number in the low 16 bits of value, the last in
// the high 16 bits; a last of -1 means "to the end".
inline std::int16_t range_first(const ListNode& n) { return static_cast<std::int16_t>(n.value & 0xFFFF); }
inline std::int16_t range_last(const ListNode& n) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(n.value) >> 16) & 0xFFFF);
}
inline ListNode make_range(std::int16_t first, std::int16_t last) {
    ListNode n;
    n.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(last)) << 16) |
                                        static_cast<std::uint16_t>(first));
    return n;
}

}  // namespace vx
