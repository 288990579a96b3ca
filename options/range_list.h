// Range lists: the values of an on letter and an off letter merged into
// stretches (input and output lines), or into the gaps between them
// (letter positions, word numbers); the stable sort of lists; range tests.
#pragma once

#include <cstdint>

#include "base/list.h"

namespace vx {

// Sorts ascending in place: by the 16-bit value compared signed, or with
// by_text by the text in byte order (bytes unsigned, so upper case comes
// before lower case and bytes 128-255 after both). Equal nodes keep their
// order; nodes are relinked, never copied. true when any node moved.
bool sort_list(List& list, bool by_text);

// The on-ranges (numbered from 1) of two ascending value lists: stretches
// from an on value to the next off value at or after it. Values of 0 and
// below take no part; the stretch from 1 to the end is not stored.
List merge_ranges(const List& on, const List& off);

// The complement of on-ranges as gaps numbered from 0: the positions a
// line loses. Adjacent on-ranges give a gap whose last is below its first.
List ranges_to_gaps(const List& on_ranges);

// The range list of one pair of letters from the number options: the
// on-ranges, or with gaps the gap list. Empty means no restriction.
List range_list(const List& number_options, char on, char off, bool gaps);

enum RangeTest : int {
    range_inside = 0,
    range_outside = 1,
    range_beyond = 2,  // above the last stretch, which is closed
};

// Where the number n lies against on-ranges. n is the full 32-bit line
// number: lines from 32768 on are compared by their value, so a number
// above every closed stretch is beyond the end and a number inside an open
// stretch is inside. An empty list or a negative n gives range_outside.
RangeTest range_test(const List& ranges, std::int32_t n);

}  // namespace vx
