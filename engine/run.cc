// The run loop: set-up in its fixed order, the loop over the inputs with
// the -: lines first, and the end of the run.
#include "engine/run.h"

#include <memory>
#include <string>

#include "engine/line_reader.h"
#include "engine/settings.h"
#include "options/memory.h"
#include "options/option_store.h"
#include "platform/stream.h"

namespace vx {

namespace {

// The working data of one run; nothing of it reaches the next run.
struct RunState {
    List input_files;              // inputs still to be processed, current first; "" is standard input
    std::string input_name;        // the current input's name
    std::unique_ptr<platform::Stream> opened;  // the current input when it is a file
    platform::Stream* input = nullptr;         // the current input stream, or none
    List::const_iterator colon_cursor;         // the next -: line still to be used
    bool colon_done = false;       // the last -: line was taken in the previous line step
    std::int32_t lines_in = 0;
    std::int32_t lines_in_file = 0;
    std::int32_t lines_passed = 0;
    std::int32_t lines_passed_file = 0;
    std::int32_t lines_out = 0;
    std::int16_t input_number = 0;
    bool line_taken = false;
    bool stop_run = false;
    bool read_standard_input = true;
    std::int16_t exit_code = 0;
    std::int16_t level_at_start = 0;
};

class Run {
public:
    Run(const Words& words, const LetterClasses& classes) : words_(words), classes_(classes) {}

    std::int16_t execute();

private:
    void process_inputs();
    void process_input();
    void process_line(std::string_view line);
    void pass_input_through(LineReader& reader);
    bool changes_no_line() const;
    void finish();

    const Words& words_;
    const LetterClasses& classes_;
    RunSettings settings_;
    RunState state_;
    platform::Stream* output_ = &platform::standard_output();
};

std::int16_t Run::execute() {
    // 1. The allocation level the memory report compares with.
    state_.level_at_start = alloc_level;
    const std::size_t n = option_word_count(words_, classes_);

    // 2. The help decision comes here; help ends the run with 0.

    // 3. The option store, and the -j width at once.
    {
        OptionStore store = build_option_store(words_, n, classes_);
        take_line_width(store.number_options);

        // 4. -v shows the parameter view here and ends the run with 0.

        // 5. All other settings; the input list is built from -f and -F.
        settings_ = take_settings(store, words_, n);

        // 6. to 8. Break handler, console actions, environment chain, side
        // files: each attaches here as its stage is built.

        // 9. Without input files the one input is standard input.
        if (state_.input_files.empty()) state_.input_files.push_back(make_node("", 'f'));

        // 10. The option store is released at the end of this block.
    }
    state_.colon_cursor = settings_.colon_lines.cbegin();

    // 11. -B texts, the -c path, notes and the -$ key come here.

    process_inputs();
    finish();
    return state_.exit_code;
}

void Run::process_inputs() {
    while (!state_.input_files.empty() && !state_.stop_run) {
        // 1. The current input's name; per-input counters start again.
        state_.input_name = std::string(state_.input_files.front().text);
        state_.lines_in_file = 0;
        state_.lines_passed_file = 0;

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
        process_line(node.text);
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
    while (!state_.stop_run && reader.next(line)) process_line(line);
}

// A run with no stage switched on moves blocks, not lines.
void Run::pass_input_through(LineReader& reader) {
    std::string_view span;
    while (reader.next_span(span)) output_->write(span);
}

bool Run::changes_no_line() const { return true; }

// One line through the stages to the output. An empty line writes nothing.
void Run::process_line(std::string_view line) {
    if (!line.empty()) {
        ++state_.lines_in;
        ++state_.lines_in_file;
    }
    state_.line_taken = true;
    if (line.empty()) return;
    output_->write(line);
    ++state_.lines_out;
}

void Run::finish() {
    // 1. -E texts; 2. the empty-input selector.
    // 3. The width warning.
    if (line_overflow) {
        platform::Stream& err = platform::standard_error();
        output_->flush();
        err.write("\nWARNING: Line width over capacity (");
        err.write_number(max_line_width);
        err.write(").\n");
    }
    // 4. to 8. The console line, the -^ file, the count selector, the
    // environment message, -$, the memory report and -. attach here.
    output_->flush();
}

}  // namespace

std::int16_t execute_run(const Words& words, const LetterClasses& classes) {
    Run run(words, classes);
    return run.execute();
}

}  // namespace vx
