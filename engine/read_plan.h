// How a run reads its input, chosen once at set-up from what each option
// letter does to lines (its option-table entry) and a few values.
#pragma once

#include <cstddef>

#include "options/letters.h"
#include "options/option_store.h"
#include "text/byte_map.h"

namespace vx {

struct RunSettings;

enum class ReadMode {
    blocks,        // no option looks at a line: whole blocks are copied
    byte_map,      // only -t0, -t1, -t2 and single-byte replacements besides:
                   // whole blocks through a byte map
    block_search,  // grip strings keep the lines: blocks are searched for them
                   // (several in one pass), and the lines before each hit pass unseen
    block_drop,    // non-grip strings and nothing else: blocks are searched for
                   // them, the lines that hold one dropped, the others written
    lines,         // every line through the pipeline
};

struct ReadPlan {
    ReadMode mode = ReadMode::lines;
    // Some option may change the bytes of a line: the pipeline then works
    // on a copy of its own.
    bool changes_lines = true;
    // Every -q/-r and -Q/-R pair replaces one byte by one byte anywhere:
    // the replacement stage is a byte map.
    bool replacements_map_bytes = false;
    // Under block_search: nothing but the grip looks at lines, so a line
    // it keeps goes out as it was read, and nothing counts it.
    bool kept_lines_as_read = false;
    // Under byte_map, letters being UTF-8 characters and -t1 or -t2 given:
    // the byte map changes only ASCII bytes, and the lines of a block with
    // a byte of 0x80 or above have their other letters put in their case.
    bool case_by_letters = false;
};

// The byte map of the replacement pairs, in their order, when they map
// bytes; with the -t0, -t1, -t2 steps after them when with_case is set.
ByteMap byte_map_of(const RunSettings& settings, bool with_case);

// The plan of a run with its option store, words and taken settings.
ReadPlan choose_read_plan(const OptionStore& store, const Words& words, std::size_t option_words,
                          const RunSettings& settings);

}  // namespace vx
