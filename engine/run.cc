// The run loop: set-up in its fixed order, the loop over the inputs with
// the -: lines first, and the end of the run.
#include "engine/run.h"

#include <cstring>

#include "engine/help.h"
#include "files/line_reader.h"
#include "engine/run_state.h"
#include "options/bytes.h"
#include "options/memory.h"
#include "options/option_store.h"
#include "options/process_state.h"
#include "platform/console.h"
#include "platform/directory.h"

namespace vx {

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

        // 5. All other settings: the -^ output file is opened and the
        // input list built from -f and the -F matches.
        settings_ = take_settings(store, words_, n);
        state_.exit_code = ExitCode(settings_.selector);
        if (settings_.output_file) {
            output_ = settings_.output_file.get();
            output_identity_ = platform::identity_of_descriptor(output_->fd());
        }
        affix_ = settings_.affixes_to_error ? &platform::standard_error() : output_;
        state_.input_files = std::move(settings_.input_names);

        // 6. and 7. The break handler, the -& console actions and the
        // environment chain attach here.

        // 8. The pipeline's prepared forms and the side readers.
        prepare_pipeline();
        left_side_.set_up(std::move(settings_.left_side_files), effective_line_width());
        right_side_.set_up(std::move(settings_.right_side_files), effective_line_width());

        // 9. Without input files the one input is standard input; it is not
        // read when -F patterns were given but found nothing.
        if (state_.input_files.empty()) {
            if (settings_.patterns_given) state_.read_standard_input = false;
            state_.input_files.push_back(make_node("", 'f'));
        }

        // 10. The option store is released at the end of this block.
    }
    state_.colon_cursor = settings_.colon_lines.cbegin();

    // 11. The -B texts and the -c path; the notes and the -$ key attach here.
    write_run_start();

    process_inputs();
    finish();
    return state_.exit_code.code();
}

// Admission, opening, the name report and the selectors of one named
// input; true when it opened.
bool Run::open_input(List::iterator node) {
    const std::string_view name = node->text;
    if (!admit_input_name(name, settings_.include_masks, settings_.exclude_masks)) return false;
    state_.exit_code.note_event(Event::name_admitted);
    state_.opened = platform::Stream::open(state_.input_name, platform::Stream::Mode::read);
    // The walk can come upon the run's own output file: reading it while
    // it grows might never end, so it is taken as an input that did not open.
    if (state_.opened && output_identity_ && platform::identity_of_descriptor(state_.opened->fd()) == output_identity_) {
        state_.opened.reset();
    }
    const bool opened = state_.opened != nullptr;
    report_name(opened);
    if (opened) {
        state_.input = state_.opened.get();
        state_.exit_code.note_event(Event::file_opened);
    }
    return opened;
}

// The -N0 test of one input: an input without a stream, or one whose first
// read meets its end, makes the code 2 under selector 1 (or 0). The input
// is closed either way. false when the loop over the inputs ends here.
bool Run::test_empty_input() {
    const bool standard_input = state_.input_name.empty();
    if (!standard_input && (state_.exit_code.selects(Event::empty_input))) {
        char byte;
        if (!state_.input || state_.input->read_block(&byte, 1) <= 0) state_.exit_code.set(2);
    }
    state_.input = nullptr;
    state_.opened.reset();
    return settings_.limit_per_input;
}

void Run::process_inputs() {
    while (!state_.input_files.empty() && !state_.stop_run) {
        // 1. The current input's name; per-input counters start again (the
        // lines written too when the -N limit counts per input).
        List::iterator node = state_.input_files.begin();
        state_.input_name = std::string(node->text);
        state_.shown_name = state_.input_name;
        if (settings_.upper_case) case_fold(state_.shown_name, true);
        else if (settings_.lower_case) case_fold(state_.shown_name, false);
        state_.lines_in_file = 0;
        state_.lines_passed_file = 0;
        if (settings_.limit_per_input) state_.lines_out = 0;

        // 2. The input stream: standard input for the empty name; a named
        // input is admitted by the masks and opened, or walked into.
        state_.opened.reset();
        state_.input = nullptr;
        if (state_.input_name.empty()) {
            state_.input = &platform::standard_input();
        } else if (!open_input(node) && settings_.descend &&
                   descend_into(state_.input_files, node, walk_, settings_.include_masks, settings_.exclude_masks)) {
            state_.input_files.erase(node);
            continue;
        }

        // 3. Filewise output attaches here.

        // 4. The -N0 emptiness test.
        if (settings_.output_limit == 0 && !test_empty_input()) break;

        // 5. The header and the scan line.
        begin_input_output();

        // 6. The current node is done with; its name stays in input_name.
        state_.input_files.erase(node);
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
        state_.left_text = state_.right_text = {};
        if (process_line(node.text, true) == LineStep::end_input) return;
    }
    if (state_.stop_run) return;
    // 7.1 The -: lines are over: the header is written again.
    if (state_.colon_done) {
        end_colon_lines();
        state_.colon_done = false;
    }
    if (settings_.colon_only()) {
        state_.stop_run = true;
        return;
    }
    if (!state_.input || !state_.read_standard_input) return;

    LineReader* file_reader = nullptr;
    if (state_.input != &platform::standard_input()) {
        if (reader_) reader_->reset(*state_.input);
        else reader_ = std::make_unique<LineReader>(*state_.input);
        file_reader = reader_.get();
    }
    LineReader& reader = file_reader ? *file_reader : standard_input_reader();
    reader.set_width(effective_line_width());
    read_input(reader);
    if (reader.take_overflow()) line_overflow = true;
}

void Run::read_input(LineReader& reader) {
    if (changes_no_line() || settings_.byte_map_copy) {
        pass_input_through(reader);
        return;
    }
    if (prefilter_) read_lines_prefiltered(reader);
    else read_lines(reader);
}

void Run::read_lines(LineReader& reader) {
    std::string_view line;
    while (!state_.stop_run && reader.next(line)) {
        read_side_lines();
        if (process_line(line, false) == LineStep::end_input) return;
    }
}

// Searches each buffered block for the grip string and passes over the
// whole lines before a hit; the line holding it (or the rest of a block
// without one) goes through the pipeline as usual. When hits come in
// nearly every line, the search pays for nothing, so a few blocks in a row
// that skip nothing make the next lines go the plain way for a while.
void Run::read_lines_prefiltered(LineReader& reader) {
    constexpr int kPlainLines = 64;
    int fruitless = 0;
    std::string_view line;
    while (!state_.stop_run) {
        if (fruitless >= 4) {
            for (int i = 0; i < kPlainLines && !state_.stop_run; ++i) {
                if (!reader.next(line)) return;
                if (process_line(line, false) == LineStep::end_input) return;
            }
            fruitless = 0;
            continue;
        }
        const std::string_view block = reader.peek();
        if (block.empty()) return;
        const char* hit = find_sub(block.data(), block.size(), prefilter_text_.data(), prefilter_text_.size(),
                                   prefilter_fold_);
        const std::size_t before = hit ? static_cast<std::size_t>(hit - block.data()) : block.size();
        const char* last_feed = static_cast<const char*>(memrchr(block.data(), '\n', before));
        if (last_feed) {
            // Lines without the string: they pass the range (there is none)
            // and are dropped by the grip, leaving no other trace.
            state_.line_taken = true;
            reader.skip(static_cast<std::size_t>(last_feed - block.data()) + 1);
            fruitless = 0;
        } else {
            ++fruitless;
        }
        if (!reader.next(line)) return;
        if (process_line(line, false) == LineStep::end_input) return;
    }
}

// One side line each from the -u and the -U files, for a line read from
// an input.
void Run::read_side_lines_from_files() {
    if (!left_side_.read_side_line(state_.left_text, settings_.side_files_restart)) state_.left_text = {};
    if (!right_side_.read_side_line(state_.right_text, settings_.side_files_restart)) state_.right_text = {};
}

// A run with no stage switched on moves blocks, not lines; one whose only
// stages change bytes one for one (-t0, -t1, -t2) maps each block through
// a table first. The reader's buffer is ours to change.
void Run::pass_input_through(LineReader& reader) {
    std::span<char> span;
    if (!settings_.byte_map_copy) {
        while (reader.next_span(span)) output_->write(span.data(), span.size());
        return;
    }
    unsigned char map[256];
    for (unsigned c = 0; c < 256; ++c) {
        char b = static_cast<char>(c);
        if (settings_.tabs_to_blanks && b == '\t') b = ' ';
        if (settings_.upper_case) b = fold_upper(b);
        else if (settings_.lower_case) b = fold_lower(b);
        map[c] = static_cast<unsigned char>(b);
    }
    while (reader.next_span(span)) {
        for (char& b : span) b = static_cast<char>(map[static_cast<unsigned char>(b)]);
        output_->write(span.data(), span.size());
    }
}

void Run::finish() {
    ExitCode& exit_code = state_.exit_code;

    // 1. The -E texts.
    write_run_end();

    // 2. Selector 1: no line passed the input range test.
    exit_code.end_empty_input(state_.line_taken, settings_.output_limit);

    // 3. The width warning, unless -X1 or -X0.
    if (left_side_.take_overflow() || right_side_.take_overflow()) line_overflow = true;
    if (line_overflow && !settings_.quiet_end) {
        platform::Stream& err = platform::standard_error();
        output_->flush();
        err.write("\nWARNING: Line width over capacity (");
        err.write_number(max_line_width);
        err.write(").\n");
    }

    // 4. With name-report mode 5 the console line is cleared.
    if (settings_.name_report_mode == 5) platform::clear_to_end_of_line(platform::standard_error());

    // 5. The -^ output file is closed; the run's output is flushed.
    output_->flush();
    affix_->flush();
    output_ = affix_ = &platform::standard_output();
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
    state_.previous_line.reset();
    grips_.reset();
    pre_marks_ = Text();
    post_marks_ = Text();
    line_ = Text();
    left_side_.release();
    right_side_.release();
    walk_.clear();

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

std::int16_t execute_run(const Words& words, const LetterClasses& classes) {
    Run run(words, classes);
    return run.execute();
}

}  // namespace vx
