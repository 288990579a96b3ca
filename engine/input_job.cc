// One input's work: its filewise output begun, the -N0 test, its header,
// the -: lines when it is the first to reach its lines, its own lines read
// in the way the plan chose, and its end.
#include "engine/input_job.h"

#include "engine/explain.h"
#include "engine/run.h"
#include "platform/stream.h"

namespace vx {

InputJob::End InputJob::run() {
    OutputStage& output = run_.output;
    output.start_input(output_state_);
    if (run_.filewise && !begin_filewise()) {
        output.end_input();
        return End::next_input;
    }
    // When the -N0 test ends the inputs, an output already opened is still
    // finished: nothing stays open or behind.
    if (run_.settings.output.limit == 0 && !test_empty_input()) {
        output.end_input();
        finish_filewise();
        return End::end_inputs;
    }
    write_header();
    read_failed_ = false;
    nul_read_ = false;
    take_lines();
    close_input();
    output.end_input();
    finish_filewise();
    return End::next_input;
}

// The input's lines go to a file of its own; false when the input is
// done with already (renamed, or no output could be opened for it).
bool InputJob::begin_filewise() {
    const FilewiseResult r = filewise_begin(*run_.filewise, input_.place(), input_.file, filewise_);
    if (r == FilewiseResult::renamed || r == FilewiseResult::skip) {
        input_.stream = nullptr;
        return false;
    }
    if (r == FilewiseResult::open) {
        output_state_.output = filewise_.output.get();
        run_.output.start_input(output_state_);
        filewise_open_ = true;
    }
    return true;
}

// The -N0 test of the input: an input without a stream, or one whose
// first read meets its end, makes the code 2 under selector 1 (or 0). The
// input is closed either way, standard input too (for later runs as
// well). false when the run's inputs end here, as the limit counts over
// the run.
bool InputJob::test_empty_input() {
    ExitCode& code = run_.across.exit_code;
    if (!input_.standard_input() && code.selects(Event::empty_input)) {
        char byte;
        if (!input_.stream || input_.stream->read(&byte, 1) <= 0) code.set(2);
    }
    if (input_.standard_input() && input_.stream) run_.context.standard_input_closed = true;
    input_.stream = nullptr;
    input_.file.reset();
    return run_.settings.output.limit_per_input;
}

// The header and the scan line, as the input now stands.
void InputJob::write_header() {
    InputView& view = output_state_.view;
    view.shown_name = input_.shown_name();
    view.standard_input = input_.standard_input();
    view.no_stream = input_.stream == nullptr && !view.standard_input;
    view.unread = input_.unread;
    if (filewise_open_ && !filewise_.temporary) view.output_name = filewise_.output_name;
    const RunSettings& s = run_.settings;
    run_.output.begin_input(run_.across.colon_cursor != s.colon_lines.cend());
}

// The line steps of the input: the -: lines, when no earlier input took
// them, then the lines read from it.
void InputJob::take_lines() {
    const RunSettings& s = run_.settings;
    OutputStage& output = run_.output;
    List::const_iterator& colon = run_.across.colon_cursor;
    const auto colon_end = s.colon_lines.cend();
    const bool had_colon_lines = colon != colon_end;
    output.set_side_texts({}, {});
    while (colon != colon_end && !output.stopped()) {
        const ListNode& node = *colon++;
        if (run_.pipeline.process_line(node.text, true) == LineStep::end_input) return;
    }
    if (output.stopped()) return;
    // The -: lines are over: the input's own lines get a header of their own.
    if (had_colon_lines) output.end_colon_lines();
    if (s.colon_only()) {
        run_.across.counts.stop_run = true;
        return;
    }
    if (!input_.stream || input_.unread) return;
    read_input();
}

// The input read to its end by the reader of standard input or the run's
// file reader; what the reader noticed (a line cut at the width, a failed
// read, a NUL byte) is taken, and no view into its buffer stays.
void InputJob::read_input() {
    ProcessContext& process = run_.context.process;
    LineReader* reader = &run_.context.standard_input;
    if (input_.stream == &platform::standard_input()) {
        hint_before_waiting();
    } else {
        reader_ = std::move(run_.file_reader);
        if (reader_) reader_->reset(*input_.stream);
        else reader_ = std::make_unique<LineReader>(*input_.stream);
        reader = reader_.get();
    }
    reader->set_width(process.line_width());
    run_.read_loop.read(*reader);
    if (reader->take_overflow()) process.line_overflow = true;
    if (reader->read_error() != 0) report_read_error(reader->read_error());
    nul_read_ = reader->nul_read();
    run_.pipeline.lines_will_move();
    if (reader_) run_.file_reader = std::move(reader_);
}

// Standard input is about to be read from a terminal, where vx waits for
// lines in silence: a plain word that names a file was likely meant as
// one, and a person at the terminal is told so, once. Nothing changes for
// scripts: only when standard error is a terminal too.
void InputJob::hint_before_waiting() {
    bool& hinted = run_.across.hinted;
    if (hinted) return;
    hinted = true;
    if (!input_.stream->is_terminal() || !sink_.error->file().is_terminal()) return;
    const Words& words = run_.words;
    for (std::size_t i = option_word_count(words) + 1; i < words.size(); ++i) {
        if (names_a_file(run_.context.system, words[i])) {
            platform::Stream& err = *sink_.error;
            err.write("vx: ");
            err.write(plain_word_file_hint(words[i]));
            err.write("\n");
        }
    }
}

// A read that failed ends the input as its end would; the name and the
// reason are written, and the run goes on with the next input.
void InputJob::report_read_error(int error) {
    run_.output.flush();
    platform::Stream& err = *sink_.error;
    err.write("vx: read error on ");
    err.write(input_.standard_input() ? std::string_view("standard input") : input_.shown_name());
    err.write(": ");
    err.write(platform::error_text(error));
    err.write("\n");
    run_.across.io_failure = true;
    read_failed_ = true;
}

// The input is closed, unless it is standard input.
void InputJob::close_input() {
    input_.stream = nullptr;
    input_.file.reset();
}

// The filewise output is checked and put in place. A failed stream that
// ended the run cut the input short: what it made of it is not the input's
// new text. (A failed write to the output itself fails its write check.)
// The -N limit is a stop the options ask for.
void InputJob::finish_filewise() {
    if (!filewise_open_) return;
    filewise_open_ = false;
    const bool failed_stream = run_.settings.output.affixes_to_error && sink_.error->failed();
    InputEnd end;
    end.read_whole = !read_failed_ && !failed_stream;
    end.held_nul = nul_read_;
    filewise_finish(*run_.filewise, input_.shown_name(), filewise_, end);
}

}  // namespace vx
