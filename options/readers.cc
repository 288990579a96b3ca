// Table-driven readers of option values by letter.
#include "options/readers.h"

namespace vx {

namespace {

// The first node of the letter, or nullptr. Reading in place gives what a
// filtered copy would, without the copy.
const ListNode* first_of(const List& list, char letter) {
    for (const ListNode& n : list) {
        // Letter 0 finds nothing, even where a node's key is 0.
        if (n.key == letter && letter != 0) return &n;
    }
    return nullptr;
}

}  // namespace

// Each destination is written, so a flag whose letter is absent becomes false whatever it held
// before.
void get_flags(const List& flag_options, std::initializer_list<FlagEntry> entries) {
    for (const FlagEntry& e : entries) *e.destination = first_of(flag_options, e.letter) != nullptr;
}

// The first node of a letter decides: with the values 1 and then 2 the destination gets 1.
void get_numbers(const List& number_options, std::initializer_list<NumberEntry> entries) {
    for (const NumberEntry& e : entries) {
        const ListNode* n = first_of(number_options, e.letter);
        *e.destination = n ? n->value16() : e.default_value;
    }
}

// An absent letter gives none, which a caller can tell from a given value of 0.
std::optional<std::int16_t> first_value(const List& number_options, char letter) {
    const ListNode* n = first_of(number_options, letter);
    return n ? std::optional<std::int16_t>(n->value16()) : std::nullopt;
}

// Switches are only turned on, never off, so the caller must set their starting values. Entries
// may share a destination, which then becomes true when one of their values occurs.
void get_value_switches(const List& letter_nodes, std::initializer_list<ValueSwitchEntry> entries) {
    for (const ValueSwitchEntry& e : entries) {
        if (list_has_value(letter_nodes, e.value) != 0) *e.destination = true;
    }
}

void get_lists(const List& string_options, std::initializer_list<ListEntry> entries) {
    for (const ListEntry& e : entries) *e.destination = filter_letter(string_options, e.letter);
}

std::optional<Text> join_texts(const List& texts) {
    std::size_t total = 0;
    for (const ListNode& n : texts) {
        if (n.has_text) total += n.text.size();
    }
    // A list whose texts are all empty gives none, just as an empty list does.
    if (total == 0) return std::nullopt;
    Text joined;
    joined.reserve(total);
    for (const ListNode& n : texts) {
        if (n.has_text) joined += n.text;
    }
    return joined;
}

std::int16_t sum_values(const List& nodes) {
    std::uint16_t sum = 0;
    // The sum is kept in unsigned 16 bits so that it wraps: 32767 and 1 add up to 32768, returned
    // as -32768.
    for (const ListNode& n : nodes) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(n.value16()));
    return static_cast<std::int16_t>(sum);
}

bool any_negative_value(const List& nodes) {
    for (const ListNode& n : nodes) {
        if (n.value16() < 0) return true;
    }
    return false;
}

}  // namespace vx
