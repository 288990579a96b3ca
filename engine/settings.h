// Run settings: everything a run takes from its option words, with the
// defaults, the rules by which repeated options combine, and the settings
// that follow from several letters together.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "console/console_settings.h"
#include "options/letters.h"
#include "options/list.h"
#include "options/option_store.h"
#include "options/utf8.h"
#include "engine/read_plan.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx {

// Where the headers of the name reports go.
enum class NameStream {
    none,
    standard_error,  // name-report modes 3 and 5
    output,          // modes 4 and 6: the run's output stream as opened at set-up
};

// Everything a run takes from its option words; read-only once taken.
// Every list is owned here and released with the settings at the end of
// the run. Switches hold false and numbers their default when the letter
// is not given.
struct RunSettings {
    // How the run counts letters: bytes, or in a UTF-8 locale UTF-8
    // characters (positions, widths, case, reversal, searches that ignore
    // case, ?, -A). From the driver, decided once for the process.
    Letters letters = Letters::bytes;

    // Switches.
    bool affixes_to_error = false;  // -V  -b -e -B -E texts, the -c path and the key
                                    //     reader's output go to standard error
    bool absorb_blanks = false;     // -a  runs of blanks and tabs become one blank

    // First values.
    std::int16_t width = -1;        // -w  wrapping width; -1 (none), also whenever -u or -U is given
    std::int16_t toggle_mode = 1;   // -M  comparison mode of the -p/-P markers
    std::int16_t grip_mode = 1;     // -G  comparison mode of the -g strings
    std::int16_t after_grip = 0;    // -!  lines kept after a gripped line
    std::int16_t selector = -999;   // -x  exit-code selector; -999 none

    // -N: the largest value; below 0 no limit.
    std::int16_t output_limit = -1;    // -N  at most this many lines are written
    bool limit_per_input = false;      // -N  some value below 0: the limit counts per input

    // String lists, in command-line order.
    List run_prefixes;      // -B  written before the first output
    List run_suffixes;      // -E  written at the end of the run
    List line_prefixes;     // -b  written before every output line
    List line_suffixes;     // -e  written after every output line
    List colon_lines;       // -:  lines processed before any input
    List input_names;       // -f  input file names, //# resolved
    List grips;             // -g  grip strings
    List masks;             // -m  mask strings
    List case_search;       // -q  search strings, case-sensitive, paired with -r
    List case_replace;      // -r  their replacements
    List nocase_search;     // -Q  search strings, case ignored, paired with -R
    List nocase_replace;    // -R  their replacements
    List left_delimiters;   // -d  paired with -D by position
    List right_delimiters;  // -D
    List left_side_files;   // -u  files whose lines go left of each line, //# resolved
    List right_side_files;  // -U  files whose lines go right of each line, //# resolved
    List output_names;      // -^  output file names, //# resolved (see output_file)
    List nongrips;          // -~  non-grip strings, then the run's plain words (key '~')
    List patterns;          // -F  wild-card patterns, -F// path lists split at ';'
    bool patterns_given = false;  // -F  given (also when only an empty -F// was)
    List include_masks;     // -*  input names must match all; upper-cased
    List exclude_masks;     // -`  input names must match none; upper-cased
    List name_search;       // -[  texts replaced in input names; upper-cased, they
                            //     match the name without regard to case
    List name_replace;      // -]  their replacements, as written
    List name_parts;        // -}  texts joined into output names, as written
    List grip_openers;      // -(  written before a gripped line
    List grip_closers;      // -)  written after a gripped line
    List markers;           // -p/-P  toggle markers of both letters in their mixed order
                            //     (key 'p' or 'P'); see marker_list_cycles

    // Joined texts.
    std::optional<Text> each_char_text;  // -A  all texts joined; none when empty
    bool key_requested = false;          // -$  given: the exit code is the key's result
    Text key_text;                       // -$  all texts joined (empty: any key will do)

    // Range lists (from 1 on for lines, gaps from 0 for positions).
    List letter_gaps;                    // -l/-L  positions removed from a line
    List word_gaps;                      // -s/-S  word stretches removed
    List input_range;                    // -i/-I  input lines switched on
    bool count_input_per_file = false;   // -i/-I  some value below 0: the input range and
                                         //        the -# line number count per input
    List output_range;                   // -o/-O  passed lines switched on
    bool count_output_per_file = false;  // -o/-O  some value below 0: counted per input

    // Mask marks: the values in order, turned into the mark sets by
    // marks_from_codes (codes up to the first 0; no value gives " \n").
    List pre_mark_codes;   // -k  marks needed around a mask match
    List post_mark_codes;  // -K  mark kept before each mask match

    // No-case switches; -C0 sets all three.
    bool nocase_nongrips = false;    // -C1  non-grip strings
    bool nocase_delimiters = false;  // -C2  -d/-D
    bool nocase_masks = false;       // -C3  -m

    // All-of switches; -J0 sets both.
    bool all_grips = false;     // -J1  every -g string must match
    bool all_nongrips = false;  // -J2  a line is dropped only when all non-grip strings occur

    // Delimiter switches.
    bool delimiters_from_end = false;  // -n0  search the delimiters from the line's end
    bool keep_delimiters = false;      // -n1  the piece keeps its delimiters

    // -j modes other than the line width (that goes to max_line_width).
    List case_at_start;            // -j1/-j2 in their mixed order, as 0 (everywhere) or
                                   //     1 (at the line start), for the k-th -q/-r pair
    List nocase_at_start;          // -j3/-j4 likewise (3 gives 0, 4 gives 1) for -Q/-R
    std::int16_t word_mode = 0;    // -j6 1, -j7 2, -j8 3; the highest given wins
    bool grip_marking = false;     // -j9  replace only gripped lines; -g marks, not selects
    KeyModes key_modes;            // -j20..-j28

    // Width modes.
    bool protect_words = false;  // -W1 or -W0: wrapping does not cut words
    std::int16_t pad_mode = 0;   // 2 with -W3 (pad, never wrap); else 1 with -W2 or -W0; else 0

    // -X message switches.
    bool quiet_end = false;            // -X1 or -X0: no width warning, no environment-space message
    std::int16_t name_report_mode = 0; // -X2..-X6, the lowest given; -X0 gives 2; none: 5
                                       //     when -F is given, else 0 (none)
    NameStream name_stream = NameStream::none;  // from name_report_mode
    bool list_all_inputs = false;      // modes 5 and 6: inputs not found are listed too
    bool report_matched = false;       // -X7  names of admitted inputs, after "MATCHED: "
    bool report_bare = false;          // -X8  as -X7 without the prefix
    bool report_unopened = false;      // -X9  with -X7/-X8: inputs that do not open
    bool report_opened = false;        // -X10 with -X7/-X8: inputs that open
    bool scan_lines = false;           // -X11 a scan line per input on standard error
    bool quiet_rename = false;         // -X12 no rename messages
    bool unprompted_filewise = false;  // -X13 allows filewise modes 3 and 4
    bool memory_report = false;        // -X99 the memory report at the end of the run

    // Numbering.
    std::int16_t numbering_base = 0;  // -#  sum of all values
    std::int16_t numbering_mode = 0;  // -#  0 not given, 1 given an odd, 2 an even number of times

    // Cyclic switches.
    bool descend = false;             // -+0 descend into inputs that do not open
    bool append_output = false;       // -+1 output files are appended to
    bool cyclic_markers = false;      // -+2 the markers repeat (see marker_list_cycles)
    bool side_files_restart = false;  // -+3 side files start over at their end
    // With -+2: after the last marker comes the one before it again, for
    // ever. A single non-empty marker has a copy of itself appended first,
    // so it alternates with its copy. Off when the list cannot cycle.
    bool marker_list_cycles = false;

    // Exit code.
    bool forced_exit_given = false;  // -.  given: the exit code is forced
    std::int16_t forced_exit = 0;    // -.  sum of all values

    // Input.
    std::int16_t path_mode = -999;   // -c  highest of 0, 1, 2 given; -999 none. Any of
                                     //     them: only the -: lines are input; 1 writes the
                                     //     program's directory, 2 its path

    // Duplicates and blank lines.
    bool drop_blank_after_blank = false;  // -y0 (dropped when -y1 is given; set by -Y0)
    bool drop_blank_lines = false;        // -y1 (cleared by -Y0)
    bool drop_duplicates = false;         // -y2, or some -y value below 0
    List duplicate_words;                 // -y  all values, kept only when one is below 0:
                                          //     lines are compared from that word
    bool join_lines = false;              // -Y1, or -Y0: newlines become blanks
    bool paragraphs = false;              // -Y0 each paragraph as one line

    // Transforms.
    bool tabs_to_blanks = false;  // -t0
    bool upper_case = false;      // -t1 (wins over -t2)
    bool lower_case = false;      // -t2
    bool reverse_lines = false;   // -t3
    std::int16_t trim_mode = -1;  // -T  -1 none; 0 both ends (T0, or T1 with T2); 1 leading; 2 trailing

    // Environment editing.
    bool environment_editing = false;  // -=  given: output lines are assignments
    bool environment_check = true;     // -=  off only with -=1

    // Console actions and sounds.
    ConsoleActions console;          // -&  by position
    std::int16_t console_values = 0; // -&  how many were given (at most 12 count)
    bool break_code_given = false;   // -&  a fifth value was given: it sets break_exit_code
    List sounds;                     // -z/-Z one note per -Z (see note_frequency)

    // Filewise output.
    std::int16_t filewise_mode = -1;  // -{  largest value; -1 off; above 2 without -X13
                                      //     becomes 2 when even, 1 when odd
    std::int16_t strip_count = 0;     // -{  smallest value; 0 when none

    // Stage switches and streams that follow from the lists.
    bool delimiter_stage = false;  // -d or -D given
    bool case_pairs = false;       // some -q with its -r
    bool nocase_pairs = false;     // some -Q with its -R
    bool mask_stage = false;       // -m given
    bool grip_mark_mode = false;   // -( or -) given, or -j9: grips mark lines instead of selecting

    // -^: the first name that opened (for appending with -+1); null when
    // none did or none was given: the run's output is standard output.
    std::unique_ptr<platform::Stream> output_file;
    // A -^ name was refused because it is the standard input the run
    // reads: the run ends with exit code 1.
    bool output_refused = false;

    // How the run reads its input, from what its options do to lines.
    ReadPlan read_plan;

    // -c given: the -: lines are the only input of the run.
    bool colon_only() const { return path_mode != -999; }
};

// The marker after it in the -p/-P list, following the cycle of -+2;
// markers.end() when the list has ended.
List::const_iterator next_marker(const RunSettings& s, List::const_iterator it);

// The marker that follows the last one when the list cycles (the one
// before the last), for toggle_match; none when the list ends.
std::optional<List::const_iterator> marker_wrap(const RunSettings& s);

// Applies the -j width rules to max_line_width: the highest of -j10..-j19
// gives 2978 * (k - 9); a negative smallest value gives its negation and
// wins. The width stays for later runs.
void take_line_width(const List& number_options);

// Whether the run asks for the parameter view (-v).
bool view_requested(const OptionStore& store);

// Whether taking the settings opens the -^ output file, as a run does, or
// leaves it closed (output_file stays null), as an explanation of the run does.
enum class OutputFile { open, left_closed };

// Takes the settings of a run from its option store and words, in their
// Takes the settings of a run from its option store and words, in their
// fixed order, with the letters of the process; opens the -^ output file
// unless asked not to.
RunSettings take_settings(platform::System& system, const OptionStore& store, const Words& words,
                          std::size_t option_words, OutputFile output = OutputFile::open,
                          Letters letters = Letters::bytes);

}  // namespace vx
