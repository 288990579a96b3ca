// The run loop: set-up in its fixed order, the loop over the inputs with
// the -: lines first, and the end of the run.
#include "engine/run.h"

#include <memory>
#include <string>

#include "engine/exit_code.h"
#include "engine/help.h"
#include "engine/line_reader.h"
#include "engine/settings.h"
#include "options/memory.h"
#include "options/option_store.h"
#include "options/range_list.h"
#include "platform/stream.h"

namespace vx {

namespace {

// Line counters are signed 32-bit and wrap like one (without the
// undefined behaviour of a signed overflow).
void count_up(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

// The working data of one run; nothing of it reaches the next run.
struct RunState {
    List input_files;              // inputs still to be processed, current first; "" is standard input
    std::string input_name;        // the current input's name
    std::unique_ptr<platform::Stream> opened;  // the current input when it is a file
    platform::Stream* input = nullptr;         // the current input stream, or none
    List::const_iterator colon_cursor;         // the next -: line still to be used
    bool colon_done = false;       // the last -: line was taken in the previous line step
    std::int32_t lines_in = 0;           // lines taken in this run (empty -: lines not counted)
    std::int32_t lines_in_file = 0;      // the same for the current input
    std::int32_t lines_passed = 0;       // lines that reached the output decision in this run
    std::int32_t lines_passed_file = 0;  // the same for the current input
    std::int32_t lines_out = 0;          // lines written
    std::int16_t input_number = 0;
    bool line_taken = false;       // some line passed the input range test in this run
    bool stop_run = false;         // no further input is read in this run
    bool read_standard_input = true;
    bool environment_failure = false;  // some environment assignment failed (-=)
    std::int16_t key_result = 0;   // the -$ key reader's result, read at set-up
    ExitCode exit_code;
    std::int16_t level_at_start = 0;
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
    void process_inputs();
    void process_input();
    LineStep process_line(std::string_view line);
    void pass_input_through(LineReader& reader);
    bool changes_no_line() const;
    void finish();

    const Words& words_;
    const LetterClasses& classes_;
    RunSettings settings_;
    RunState state_;
    platform::Stream* output_ = &platform::standard_output();  // the run's output stream
};

std::int16_t Run::execute() {
    // 1. The allocation level the memory report compares with.
    state_.level_at_start = alloc_level;
    const std::size_t n = option_word_count(words_, classes_);

    // 2. The help decision: help, the usage text or the manual message
    // ends the run with 0.
    if (show_help(decide_help(words_, n, classes_), words_.empty() ? std::string_view() : words_[0])) return 0;

    // 3. The option store, and the -j width at once.
    {
        OptionStore store = build_option_store(words_, n, classes_);
        take_line_width(store.number_options);

        // 4. -v shows the parameter view and ends the run with 0.
        if (view_requested(store)) {
            show_parameter_view(words_, n);
            return 0;
        }

        // 5. All other settings, the -^ output file among them; the input
        // list is built from -f (the -F matches are appended to it).
        settings_ = take_settings(store, words_, n);
        state_.exit_code = ExitCode(settings_.selector);
        if (settings_.output_file) output_ = settings_.output_file.get();
        state_.input_files = settings_.input_names;

        // 6. to 8. Break handler, console actions, environment chain, side
        // files: each attaches here as its stage is built.

        // 9. Without input files the one input is standard input; it is not
        // read when -F patterns were given but found nothing.
        if (state_.input_files.empty()) {
            if (settings_.patterns_given) state_.read_standard_input = false;
            state_.input_files.push_back(make_node("", 'f'));
        }

        // 10. The option store is released at the end of this block.
    }
    state_.colon_cursor = settings_.colon_lines.cbegin();

    // 11. -B texts, the -c path, notes and the -$ key come here.

    process_inputs();
    finish();
    return state_.exit_code.code();
}

void Run::process_inputs() {
    while (!state_.input_files.empty() && !state_.stop_run) {
        // 1. The current input's name; per-input counters start again (the
        // lines written too when the -N limit counts per input).
        state_.input_name = std::string(state_.input_files.front().text);
        state_.lines_in_file = 0;
        state_.lines_passed_file = 0;
        if (settings_.limit_per_input) state_.lines_out = 0;

        // 2. The input stream: standard input for the empty name. Named
        // inputs, admission and the descent attach here.
        state_.opened.reset();
        state_.input = state_.input_name.empty() ? &platform::standard_input() : nullptr;

        // 3. to 5. Filewise output, the -N0 test, headers and scan lines.

        // 6. The current node is done with; its name stays in input_name.
        state_.input_files.pop_front();
        state_.colon_done = false;

        process_input();

        // 8. Close the input unless it is standard input.
        state_.input = nullptr;
        state_.opened.reset();
    }
}

// The line steps of one input: the -: lines under the first input, then
// the lines read from it.
void Run::process_input() {
    const auto colon_end = settings_.colon_lines.cend();
    while (state_.colon_cursor != colon_end && !state_.stop_run) {
        const ListNode& node = *state_.colon_cursor++;
        if (state_.colon_cursor == colon_end) state_.colon_done = true;
        if (process_line(node.text) == LineStep::end_input) return;
    }
    if (state_.stop_run) return;
    if (settings_.colon_only()) {
        state_.stop_run = true;
        return;
    }
    if (!state_.input || !state_.read_standard_input) return;
    // 7.1 The -: lines are over; the header is written again here.
    state_.colon_done = false;

    LineReader reader(*state_.input);
    if (changes_no_line()) {
        pass_input_through(reader);
        return;
    }
    std::string_view line;
    while (!state_.stop_run && reader.next(line)) {
        if (process_line(line) == LineStep::end_input) return;
    }
}

// A run with no stage switched on moves blocks, not lines.
void Run::pass_input_through(LineReader& reader) {
    std::string_view span;
    while (reader.next_span(span)) output_->write(span);
}

// Only a run that can neither change, drop nor count a line, nor change
// its exit code, may skip the line steps.
bool Run::changes_no_line() const { return settings_.plain_copy; }

// One line through the stages of the pipeline, in their fixed order. The
// line belongs to the caller and stays valid for this call; a stage that
// changes it works on a copy of its own. Each stage either lets the line
// go on, passes it over (LineStep::next_line) or ends the input.
LineStep Run::process_line(std::string_view line) {
    // 1. Count: a line whose first byte is not NUL (an empty -: line is not counted).
    if (!line.empty() && line[0] != '\0') {
        count_up(state_.lines_in);
        count_up(state_.lines_in_file);
    }

    // 2. The input range (-i/-I), by the full line number: beyond its end
    // the input ends, and the run too when input is counted over the run;
    // outside it the line is passed over.
    if (!settings_.input_range.empty()) {
        const std::int32_t number = settings_.count_input_per_file ? state_.lines_in_file : state_.lines_in;
        const RangeTest r = range_test(settings_.input_range, number);
        if (r == range_beyond) {
            if (!settings_.count_input_per_file) state_.stop_run = true;
            return LineStep::end_input;
        }
        if (r == range_outside) return LineStep::next_line;
    }

    // 3. The line has passed the input range.
    state_.line_taken = true;

    // Stages 4 to 21 go here, in their order: toggle markers, -t3, letter
    // and word gaps, delimiters, grips, replacements, masks, -t0, trimming,
    // -Y joining, -a, -t1/-t2, -A, non-grip strings, environment editing,
    // duplicates, the drop. Each reports its events with
    // state_.exit_code.note_event().

    // 22. The output stage (in its first form: the line as it is). An
    // empty line writes nothing but still counts as handed to the writer.
    if (!line.empty()) output_->write(line);
    count_up(state_.lines_out);
    return LineStep::next_line;
}

void Run::finish() {
    ExitCode& exit_code = state_.exit_code;

    // 1. The -E texts are written here.

    // 2. Selector 1: no line passed the input range test.
    exit_code.end_empty_input(state_.line_taken, settings_.output_limit);

    // 3. The width warning, unless -X1 or -X0.
    if (line_overflow && !settings_.quiet_end) {
        platform::Stream& err = platform::standard_error();
        output_->flush();
        err.write("\nWARNING: Line width over capacity (");
        err.write_number(max_line_width);
        err.write(").\n");
    }

    // 4. With name-report mode 5 the console line is cleared here.

    // 5. The -^ output file is closed; the run's output is flushed.
    output_->flush();
    output_ = &platform::standard_output();
    settings_.output_file.reset();

    // 6. Selector 20: the code is a line count.
    exit_code.end_line_count(settings_.numbering_base, settings_.numbering_mode, settings_.count_input_per_file,
                             state_.lines_in, state_.lines_in_file, state_.lines_out);

    // 7. Everything the run allocated is released; what the last rules
    // need is kept first.
    const bool quiet_end = settings_.quiet_end;
    const bool key_requested = settings_.key_requested;
    const bool memory_report = settings_.memory_report;
    const bool forced_exit_given = settings_.forced_exit_given;
    const std::int16_t forced_exit = settings_.forced_exit;
    settings_ = RunSettings{};
    state_.input_files.clear();
    state_.opened.reset();

    // 8. The environment-space message and selector 17, then -$, the
    // memory report and -.
    if (state_.environment_failure) {
        if (!quiet_end) platform::standard_error().write("\nLack of environment space!\a\n");
        exit_code.end_environment_failure();
    }
    if (key_requested) exit_code.end_key(state_.key_result);
    if (memory_report) {
        platform::standard_output().flush();
        write_memory_report(static_cast<std::int16_t>(alloc_level - state_.level_at_start));
    }
    if (forced_exit_given) exit_code.end_forced(forced_exit);
}

}  // namespace

std::int16_t execute_run(const Words& words, const LetterClasses& classes) {
    Run run(words, classes);
    return run.execute();
}

}  // namespace vx
