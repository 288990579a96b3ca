// The output stage of a run: the counters, the streams, the texts around
// the run, headers, name reports and scan lines, and the decision which
// lines are written where.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/exit_code.h"
#include "engine/settings.h"
#include "platform/stream.h"
#include "text/format_line.h"

namespace vx {

// Line counters are signed 32-bit and wrap like one (without the
// undefined behaviour of a signed overflow).
inline void count_up(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

// What a run has counted, and whether it is to stop. The pipeline counts
// the lines taken, the output stage the lines passed and written.
struct RunCounts {
    std::int32_t lines_in = 0;           // lines taken in this run (empty -: lines not counted)
    std::int32_t lines_in_file = 0;      // the same for the current input
    std::int32_t lines_passed = 0;       // lines that reached the output decision in this run
    std::int32_t lines_passed_file = 0;  // the same for the current input
    std::int32_t lines_out = 0;          // lines written, paragraph breaks included
    bool line_taken = false;             // some line passed the input range test
    bool stop_run = false;               // no further input is read in this run
};

// What a line step leaves for the next one.
enum class LineStep {
    next_line,  // the line went on to the output, or was passed over
    end_input,  // the current input ends (stop_run may be set as well)
};

// The current input as headers show it; the views stay valid for the input.
struct InputView {
    std::string_view shown_name;  // -t1/-t2 applied
    bool standard_input = false;  // the empty name
    bool no_stream = false;       // not admitted, or did not open
    // The standard-input entry of a run whose -F patterns found nothing:
    // it serves only the -: lines and gets no header.
    bool unread = false;
    // The filewise output the input's lines go to directly (not through a
    // temporary file): the header names it after " TO ".
    std::optional<std::string_view> output_name;
};

class OutputStage {
public:
    // run_output is the run's output stream: the -^ file or standard output.
    OutputStage(const RunSettings& settings, ExitCode& exit_code, platform::Stream& run_output);

    RunCounts& counts() { return counts_; }

    // The stream the current input's lines go to.
    platform::Stream& output() { return *output_; }

    // The stream of the -b -e -B -E texts, the -c path and the key
    // reader's echo, at set-up.
    platform::Stream& affix() { return *affix_; }

    // The number a "#" stands for: the -# base plus, in numbering mode 2,
    // the input lines taken (of the current input when input is counted
    // per input); otherwise the lines written, plus 1 for the next line.
    enum class NumberFor { next_line, run_end };
    std::int32_t counted_number(NumberFor what) const;

    // The -B texts, then the program's directory (-c1) or path (-c2).
    void write_run_start(std::string_view program_path);

    // -X7 / -X8: the name of an admitted input, on standard output.
    void report_name(std::string_view shown_name, bool opened);

    // A new input: per-input counters start again; its lines go to the
    // given stream (a filewise output), or the run's output when none.
    void start_input(platform::Stream* per_input_output);

    // The separating line, the scan line and the header of name-report
    // modes 5 and 6, before the input's first line.
    void begin_input(const InputView& input, bool colon_lines_to_come);

    // The -: lines are over: the input's own lines get a header of their own.
    void end_colon_lines();

    // The side texts of the next line written.
    void set_side_texts(std::string_view left, std::string_view right) {
        left_text_ = left;
        right_text_ = right;
    }

    // A line reaches the stages that may mark it: no -) texts follow it yet.
    void begin_line() { close_after_ = false; }

    // Stage 9 under -( -) -j9: the -( texts before a gripped line, and the
    // -) texts after it.
    void open_gripped_line();

    // One line leaving the pipeline: the -N limit, the output range, the
    // blank-line rules and the header before the input's first written line.
    LineStep write(std::string_view line, bool colon_line) {
        // The short way in line: no rule decides, and nothing or only a
        // prefix without a number is added (an empty -: line gets none).
        if (plain_ && (format_.as_is || format_.prefix_only) && left_text_.empty() && right_text_.empty()) {
            count_up(counts_.lines_passed);
            count_up(counts_.lines_passed_file);
            if (format_.prefix_only && !line.empty()) {
                if (format_.short_prefix_size != 0) affix_->write_short(format_.short_prefix, format_.short_prefix_size);
                else affix_->write(*format_.prefix_text);
            }
            output_->write(line);
            count_up(counts_.lines_out);
            return LineStep::next_line;
        }
        return write_decided(line, colon_line);
    }

    // The end of an input: the lines go to the run's output again. An
    // affix stream that was the input's own output is gone with it.
    void end_input();

    // -E texts at the end of the run.
    void write_run_end();

    // Writes what is buffered on the run's streams.
    void flush();

private:
    LineStep write_decided(std::string_view line, bool colon_line);
    void write_header_for(bool colon_line);
    bool in_output_range() const;
    void show_input(bool colon_line);
    bool reaches_limit() const;
    LineStep reached_limit();

    const RunSettings& settings_;
    ExitCode& exit_code_;
    platform::Stream* run_output_;  // the -^ file or standard output
    platform::Stream* output_;      // the current input's lines
    platform::Stream* affix_;       // -b -e -B -E texts, the -c path; null once its stream is closed
    platform::Stream* names_;       // where headers go: standard error, the run's output, or none
    LineFormat format_;
    RunCounts counts_;
    InputView input_;
    std::string_view left_text_, right_text_;
    std::int16_t input_number_ = 0;  // number of the current input in headers
    bool header_done_ = false;       // the current input's header is written
    bool shown_ = false;             // the current input has had a line written under its header
    bool blank_run_ = false;         // the last line that reached the output stage was blank
    bool close_after_ = false;       // the -) texts follow this line
    // Some rule looks at blank lines (-y0, -y1, -Y0, the -) texts): only
    // then is a line tested for being blank.
    bool blank_rules_ = false;
    // No rule but the counting decides on a line (no blank rules, limit,
    // output range or headers): write() takes its short way.
    bool plain_ = false;
};

}  // namespace vx
