// Run settings: everything a run takes from its option words, with the
// defaults, the rules by which repeated options combine, and the settings
// that follow from several letters together.
#pragma once

#include <cstdint>
#include <optional>

#include "base/list.h"
#include "console/console_settings.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/read_plan.h"
#include "files/filewise.h"
#include "options/letters.h"
#include "options/option_store.h"
#include "text/format_line.h"

namespace vx {

// -c: only the -: lines are input, and what is written before them.
enum class PathMode : std::int8_t {
    lines_only,  // -c0
    directory,   // -c1: the program's directory
    path,        // -c2: the program's path
};

// Everything a run takes from its option words, in groups that sit
// beside the code that takes them; data only, not changed once taken.
// Every list is owned here and released with the settings at the end of
// the run. Switches hold false and numbers their default when the letter
// is not given.
struct RunSettings {
    // Input.
    List colon_lines;                   // -:  lines processed before any input
    List input_names;                   // -f  input file names, //# resolved
    List patterns;                      // -F  wild-card patterns, -F// path lists split at ';', found at set-up
    bool patterns_given = false;        // -F  given (also when only an empty -F// was)
    List include_masks;                 // -*  input names must match all; upper-cased
    List exclude_masks;                 // -`  input names must match none; upper-cased
    bool descend = false;               // -+0 descend into inputs that do not open
    std::optional<PathMode> path_mode;  // -c  the highest of 0, 1, 2 given
    List left_side_files;               // -u  files whose lines go left of each line, //# resolved
    List right_side_files;              // -U  files whose lines go right of each line, //# resolved
    bool side_files_restart = false;    // -+3 side files start over at their end

    // The stages of a line, and how the run reads its input from what its
    // options do to lines.
    Selection selection;
    Cutting cutting;
    Rewriting rewriting;
    ReadPlan read_plan;

    // Output.
    OutputRules output;
    LineLayout format;
    NameReports reports;
    List output_names;           // -^  output file names, //# resolved: the first that opens is the run's output
    bool append_output = false;  // -+1 output files are appended to
    std::optional<FilewiseSettings> filewise;  // -{: none when not given

    // Environment editing.
    bool environment_editing = false;  // -=  given: output lines are assignments
    bool environment_check = true;     // -=  off only with -=1

    // Console actions, sounds and the key.
    ConsoleActions console;           // -&  by position
    std::int16_t console_values = 0;  // -&  how many were given (at most 12 count)
    bool break_code_given = false;    // -&  a fifth value was given: it sets break_exit_code
    List sounds;                      // -z/-Z one note per -Z (see note_frequency)
    bool key_requested = false;       // -$  given: the exit code is the key's result
    Text key_text;                    // -$  all texts joined (empty: any key will do)
    KeyModes key_modes;               // -j20..-j28

    // The exit code and the end of the run.
    std::optional<std::int16_t> selector;  // -x  exit-code selector; none when not given
    bool forced_exit_given = false;        // -.  given: the exit code is forced
    std::int16_t forced_exit = 0;          // -.  sum of all values
    bool quiet_end = false;                // -X1 or -X0: no width warning, no environment-space message
    bool memory_report = false;            // -X99 the memory report at the end of the run

    // -c given: the -: lines are the only input of the run.
    bool colon_only() const { return path_mode.has_value(); }
};

// The marker that follows the last one when the list cycles (the one
// before the last), for toggle_match; none when the list ends.
std::optional<List::const_iterator> marker_wrap(const Selection& s);

// The line width the -j values choose: the highest of -j10..-j19 gives
// 2978 * (k - 9); a negative smallest value gives its negation and wins.
// None when no value sets a width (the width then stays as it was).
std::optional<std::int16_t> line_width_of(const List& number_options);

// Whether the run asks for the parameter view (-v).
bool view_requested(const OptionStore& store);

// Takes the settings of a run from its option store and words, in their
// fixed order, //# names resolved from the shorthand files, letters
// counted as the process counts them. Settings are data: nothing is
// opened or looked for here (the run's set-up finds the -F matches and
// opens the -^ file), and they are not changed afterwards.
RunSettings take_settings(const OptionStore& store, const Words& words, std::size_t option_words,
                          const List& shorthand_files, Letters letters = Letters::bytes);

}  // namespace vx
