// Run settings: everything a run takes from its option words, with the
// defaults and the rules by which repeated options combine.
#pragma once

#include <cstdint>

#include "driver/word_classes.h"
#include "options/list.h"
#include "options/option_store.h"

namespace vx {

struct RunSettings {
    List colon_lines;              // -:  lines processed before any input
    std::int16_t path_mode = -999;  // -c  highest of 0, 1, 2 given; -999 none

    bool colon_only() const { return path_mode != -999; }
};

// Applies the -j width rules to max_line_width: the highest of -j10..-j19
// gives 2978 * (k - 9); a negative smallest value gives its negation and
// wins. The width stays for later runs.
void take_line_width(const List& number_options);

// Takes the settings of a run from its option store.
RunSettings take_settings(const OptionStore& store, const Words& words, std::size_t option_words);

}  // namespace vx
