// How a run reads its input, chosen once at set-up from what each option
// letter does to lines (its option-table entry) and a few values.
#pragma once

#include <cstddef>

#include "options/letters.h"
#include "options/option_store.h"

namespace vx {

struct RunSettings;

enum class ReadMode {
    blocks,        // no option looks at a line: whole blocks are copied
    byte_map,      // only -t0, -t1, -t2 besides: whole blocks through a byte table
    block_search,  // one grip string keeps the lines: blocks are searched for it,
                   // and the lines before each hit pass unseen
    lines,         // every line through the pipeline
};

struct ReadPlan {
    ReadMode mode = ReadMode::lines;
    // Some option may change the bytes of a line: the pipeline then works
    // on a copy of its own.
    bool changes_lines = true;
};

// The plan of a run with its option store, words and taken settings.
ReadPlan choose_read_plan(const OptionStore& store, const Words& words, std::size_t option_words,
                          const RunSettings& settings);

}  // namespace vx
