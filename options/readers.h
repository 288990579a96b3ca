// Reading option values out of the option store by letter: table-driven
// readers for switches, first values, value switches and string lists, and
// the helpers for the other forms (sum, joined text).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "base/list.h"

namespace vx {

// One entry of each reader's table. Entries are handled in table order and
// independently of each other.
struct FlagEntry {
    char letter;
    bool* destination;
};
struct NumberEntry {
    char letter;
    std::int16_t* destination;
    std::int16_t default_value;
};
struct ValueSwitchEntry {
    std::int16_t value;
    bool* destination;
};
struct ListEntry {
    char letter;
    List* destination;
};

// destination = whether a node of that letter exists. Repetition changes nothing.
void get_flags(const List& flag_options, std::initializer_list<FlagEntry> entries);

// destination = the value of the first node of that letter (its first
// occurrence on the command line), else the default.
void get_numbers(const List& number_options, std::initializer_list<NumberEntry> entries);

// The value of the first node of that letter; none when there is none.
std::optional<std::int16_t> first_value(const List& number_options, char letter);

// For one letter's nodes: destination = true when some node has the value;
// otherwise the destination keeps what it held, so callers clear it first.
void get_value_switches(const List& letter_nodes, std::initializer_list<ValueSwitchEntry> entries);

// destination = copies of all nodes of that letter, in command-line order.
// The option list itself is never changed by reading.
void get_lists(const List& string_options, std::initializer_list<ListEntry> entries);

// All texts of the list end to end, in list order; none when their total
// length is 0 (a text not yet resolved counts as empty).
std::optional<Text> join_texts(const List& texts);

// The sum of the 16-bit values, in 16-bit arithmetic.
std::int16_t sum_values(const List& nodes);

// Whether some 16-bit value is below 0.
bool any_negative_value(const List& nodes);

}  // namespace vx
