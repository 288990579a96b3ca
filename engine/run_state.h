// The working data of one run and the run itself: set-up, the loop over
// the inputs, the line pipeline and the output stage share this state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "options/letters.h"
#include "engine/exit_code.h"
#include "files/line_reader.h"
#include "engine/settings.h"
#include "files/side_files.h"
#include "files/wildcard.h"
#include "options/list.h"
#include "platform/stream.h"
#include "text/compare.h"
#include "text/format_line.h"

namespace vx {

// Line counters are signed 32-bit and wrap like one (without the
// undefined behaviour of a signed overflow).
inline void count_up(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

// Nothing of it reaches the next run.
struct RunState {
    List input_files;              // inputs still to be processed, current first; "" is standard input
    std::string input_name;        // the current input's name as opened
    std::string shown_name;        // the same as shown (-t1/-t2 change only this)
    std::unique_ptr<platform::Stream> opened;  // the current input when it is a file
    platform::Stream* input = nullptr;         // the current input stream, or none
    List::const_iterator colon_cursor;         // the next -: line still to be used
    bool colon_done = false;       // the last -: line was taken in the previous line step
    std::string_view left_text;    // the -u side line of the current line
    std::string_view right_text;   // the -U side line of the current line
    std::int32_t lines_in = 0;           // lines taken in this run (empty -: lines not counted)
    std::int32_t lines_in_file = 0;      // the same for the current input
    std::int32_t lines_passed = 0;       // lines that reached the output decision in this run
    std::int32_t lines_passed_file = 0;  // the same for the current input
    std::int32_t lines_out = 0;          // lines written, paragraph breaks included
    std::int16_t input_number = 0;       // number of the current input in headers
    bool line_taken = false;       // some line passed the input range test in this run
    bool stop_run = false;         // no further input is read in this run
    bool read_standard_input = true;
    bool environment_failure = false;  // some environment assignment failed (-=)
    std::int16_t key_result = 0;   // the -$ key reader's result, read at set-up
    ExitCode exit_code;
    std::int16_t level_at_start = 0;

    // The pipeline's state, carried from line to line and input to input.
    bool input_switch = true;               // the -p/-P markers have input switched on
    List::const_iterator marker_cursor;     // the next marker looked for
    std::int16_t after_grip = 0;            // lines kept since the last gripped line
    std::optional<Text> previous_line;      // the last line that passed the duplicate test
    bool close_after = false;               // the -) texts follow this line

    // The output stage's state.
    bool header_done = false;    // the current input's header is written
    bool shown = false;          // the current input has had a line written under its header
    bool blank_run = false;      // the last line that reached the output stage was blank
};

// What a line step leaves for the next one.
enum class LineStep {
    next_line,  // the line went on to the output, or was passed over
    end_input,  // the current input ends (stop_run may be set as well)
};

class Run {
public:
    Run(const Words& words, const LetterClasses& classes) : words_(words), classes_(classes) {}

    std::int16_t execute();

private:
    // The loop over the inputs (run.cc).
    void process_inputs();
    bool open_input(List::iterator node);
    bool test_empty_input();
    void process_input();
    void read_input(LineReader& reader);
    bool changes_no_line() const { return settings_.plain_copy; }
    void pass_input_through(LineReader& reader);
    void read_lines(LineReader& reader);
    void read_lines_prefiltered(LineReader& reader);
    void read_side_lines() {
        if (left_side_.has_files() || right_side_.has_files()) read_side_lines_from_files();
    }
    void read_side_lines_from_files();
    void finish();

    // The line pipeline (pipeline.cc).
    void prepare_pipeline();
    LineStep process_line(std::string_view line, bool colon_line);
    std::string_view own_line(std::string_view line);

    // The output stage (output.cc).
    void write_run_start();
    void report_name(bool opened);
    void begin_input_output();
    void end_colon_lines();
    LineStep output_line(std::string_view line, bool colon_line);
    void write_header_for(bool colon_line);
    std::int32_t line_number() const;
    void write_run_end();
    platform::Stream* name_stream() const;

    const Words& words_;
    const LetterClasses& classes_;
    RunSettings settings_;
    RunState state_;
    platform::Stream* output_ = &platform::standard_output();  // the run's output stream
    platform::Stream* affix_ = &platform::standard_output();   // -b -e -B -E texts, the -c path
    LineFormat format_;                  // how write_line decorates every line
    std::optional<GripMatcher> grips_;   // the -g strings, prepared once
    Text pre_marks_, post_marks_;        // the mask marks of -k and -K
    Text line_;                          // the line while stages change it
    bool changes_lines_ = false;         // some stage may change a line
    // A run that keeps only lines holding one literal, and for which a line
    // without it leaves no trace, searches whole blocks for that literal and
    // passes over the lines before each hit unseen.
    bool prefilter_ = false;
    Text prefilter_text_;
    bool prefilter_fold_ = false;
    SideReader left_side_, right_side_;  // -u and -U
    WalkPath walk_;                      // the directories -+0 is inside
    std::unique_ptr<LineReader> reader_;  // reads every input of the run, one after another
    std::optional<platform::FileIdentity> output_identity_;  // the -^ file, never read as an input
};

}  // namespace vx
