// The output stage of a run: the counters, the streams, the texts around
// the run, headers, name reports and scan lines, and the decision which
// lines are written where.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/list.h"
#include "engine/exit_code.h"
#include "platform/stream.h"
#include "text/format_line.h"

namespace vx {

struct RunSettings;

// Where the headers of the name reports go.
enum class NameStream {
    none,
    standard_error,  // name-report modes 3 and 5
    output,          // modes 4 and 6: the run's output stream as opened at set-up
};

// The name reports of -X: headers, listings and scan lines.
struct NameReports {
    std::int16_t mode = 0;                 // -X2..-X6, the lowest given; -X0 gives 2; none: 5
                                           //     when -F is given, else 0 (none)
    NameStream stream = NameStream::none;  // from the mode
    bool list_all_inputs = false;          // modes 5 and 6: inputs not found are listed too
    bool matched = false;                  // -X7  names of admitted inputs, after "MATCHED: "
    bool bare = false;                     // -X8  as -X7 without the prefix
    bool unopened = false;                 // -X9  with -X7/-X8: inputs that do not open
    bool opened = false;                   // -X10 with -X7/-X8: inputs that open
    bool scan_lines = false;               // -X11 a scan line per input on standard error
};

// Which lines the output stage writes, and the texts it writes around the
// run and around gripped lines.
struct OutputRules {
    List range;                           // -o/-O  passed lines switched on
    bool count_per_input = false;         // -o/-O  some value below 0: the range counts per input
    std::int16_t limit = -1;              // -N  the largest value: at most this many lines are written;
                                          //     below 0 no limit
    bool limit_per_input = false;         // -N  some value below 0: the limit counts per input
    bool drop_blank_after_blank = false;  // -y0 (dropped when -y1 is given; set by -Y0)
    bool drop_blank_lines = false;        // -y1 (cleared by -Y0)
    List run_prefixes;                    // -B  written before the first output
    List run_suffixes;                    // -E  written at the end of the run
    List grip_openers;                    // -(  written before a gripped line
    List grip_closers;                    // -)  written after a gripped line
    bool affixes_to_error = false;        // -V  the -b -e -B -E texts, the -c path and the key
                                          //     reader's output go to standard error
};

// Line counters are signed 32-bit and wrap like one (without the
// undefined behaviour of a signed overflow).
inline void count_up(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

// What a run has counted, and whether it is to stop. The pipeline counts
// the lines taken, the output stage the lines passed and written. The
// counts of the current input (of the last one, once the inputs are over)
// are those since it started.
struct RunCounts {
    std::int32_t lines_in = 0;      // lines taken in this run (empty -: lines not counted)
    std::int32_t lines_passed = 0;  // lines that reached the output decision in this run
    std::int32_t lines_out = 0;     // lines written, paragraph breaks included; from 0 for
                                    //     each input when the -N limit counts per input
    bool line_taken = false;        // some line passed the input range test
    bool stop_run = false;          // no further input is read in this run (-N, -i/-I, -c)
    // The counts when the current input started.
    std::int32_t lines_in_before_input = 0;
    std::int32_t lines_passed_before_input = 0;

    std::int32_t lines_in_file() const { return since(lines_in, lines_in_before_input); }
    std::int32_t lines_passed_file() const { return since(lines_passed, lines_passed_before_input); }

    // A new input: its counts start at 0, and so does lines_out when the
    // limit counts per input.
    void start_input(bool limit_per_input) {
        lines_in_before_input = lines_in;
        lines_passed_before_input = lines_passed;
        if (limit_per_input) lines_out = 0;
    }

private:
    // As a counter of its own would have wrapped.
    static std::int32_t since(std::int32_t now, std::int32_t before) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(before));
    }
};

// What the output stage of a run carries from input to input.
struct OutputCarry {
    std::int16_t input_number = 0;  // number of the current input in headers
    bool shown = false;             // the last input had a line written under its header
    bool blank_run = false;         // the last line that reached the output stage was blank
};

// Where the output of a run's inputs goes: the run's output stream (the -^
// file or standard output), standard error and standard output. The serial
// run's sink is these streams themselves, so that a line costs a copy into
// a stream's buffer and a stream one call of its file per block. A job on
// another thread could be given a sink whose streams write to files in
// memory of its own, copied out in the input's turn: a line costs the same
// there, and the buffer one call of its file per block.
struct OutputSink {
    platform::Stream* output = nullptr;   // lines, -( -) texts, -B -E -b -e (without -V), headers of modes 4, 6
    platform::Stream* error = nullptr;    // messages, scan lines, headers of modes 3, 5, the affixes under -V
    platform::Stream* reports = nullptr;  // the -X7/-X8 name reports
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

// The output stage's state for one input, which the input's job owns: where
// its lines go, how its header shows it and whether the header is out.
struct InputOutput {
    platform::Stream* output = nullptr;  // the input's filewise output, or the sink's output
    InputView view;
    bool header_done = false;  // the input's header has been written
};

class OutputStage {
public:
    // The stage of a run whose lines, texts and reports go to the sink;
    // it counts in counts and carries what crosses inputs in carry.
    OutputStage(const RunSettings& settings, ExitCode& exit_code, RunCounts& counts, OutputCarry& carry,
                const OutputSink& sink);

    RunCounts& counts() { return counts_; }

    // The stream the current input's lines go to.
    platform::Stream& output() { return *output_; }

    // The stream of the -b -e -B -E texts, the -c path and the key
    // reader's echo, at set-up.
    platform::Stream& affix() { return *affix_; }

    // Whether the run is to stop reading: the -N limit, the end of the
    // -i/-I range or -c asked for it, or the stream the lines go to failed
    // (with -V standard error, which takes text for every line, too). The
    // other streams are checked at the end.
    bool stopped() const { return counts_.stop_run || output_->failed() || (affix_to_error_ && sink_.error->failed()); }

    // The number a "#" stands for: the -# base plus, in numbering mode 2,
    // the input lines taken (of the current input when input is counted
    // per input); otherwise the lines written, plus 1 for the next line.
    enum class NumberFor { next_line, run_end };
    std::int32_t counted_number(NumberFor what) const;

    // The -B texts, then the program's directory (-c1) or path (-c2).
    void write_run_start(std::string_view program_path);

    // -X7 / -X8: the name of an admitted input, on the sink's reports.
    void report_name(std::string_view shown_name, bool opened);

    // A new input, whose state the stage keeps until end_input: its counts
    // start again; its lines go to input.output (a filewise output), or
    // to the run's output when that is null.
    void start_input(InputOutput& input);

    // The separating line, the scan line and the header of name-report
    // modes 5 and 6, before the input's first line.
    void begin_input(bool colon_lines_to_come);

    // The -: lines are over: the input's own lines get a header of their own.
    void end_colon_lines();

    // The side texts of the next line written.
    void set_side_texts(std::string_view left, std::string_view right) {
        left_text_ = left;
        right_text_ = right;
    }

    // A line reaches the stages that may mark it: no -) texts follow it yet.
    void begin_line() { close_after_ = false; }

    // The grip under -( -) -j9: the -( texts before a gripped line, and the
    // -) texts after it.
    void open_gripped_line();

    // One line leaving the pipeline: the -N limit, the output range, the
    // blank-line rules and the header before the input's first written line.
    LineStep write(std::string_view line, bool colon_line) {
        // The short way in line: no rule decides, and nothing or only a
        // prefix without a number is added (an empty -: line gets none).
        if (plain_ && (format_.as_is || format_.prefix_only) && left_text_.empty() && right_text_.empty()) {
            count_up(counts_.lines_passed);
            if (format_.prefix_only && !line.empty()) {
                if (format_.short_prefix_size != 0)
                    affix_->write_short(format_.short_prefix, format_.short_prefix_size);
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
    RunCounts& counts_;
    OutputCarry& carry_;
    OutputSink sink_;
    bool affix_to_error_;           // -V
    platform::Stream* output_;      // the current input's lines
    platform::Stream* affix_;       // -b -e -B -E texts, the -c path; null once its stream is closed
    platform::Stream* names_;       // where headers go: standard error, the run's output, or none
    InputOutput* input_ = nullptr;  // the current input's state, owned by its job
    LineFormat format_;
    std::string_view left_text_, right_text_;
    bool close_after_ = false;  // the -) texts follow this line
    // Some rule looks at blank lines (-y0, -y1, -Y0, the -) texts): only
    // then is a line tested for being blank.
    bool blank_rules_ = false;
    // No rule but the counting decides on a line (no blank rules, limit,
    // output range or headers): write() takes its short way.
    bool plain_ = false;
};

}  // namespace vx
