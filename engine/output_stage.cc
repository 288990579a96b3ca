// The output stage: the texts around the run, headers, name reports and
// scan lines, and the decision which lines are written where.
#include "engine/output_stage.h"
#include "engine/settings.h"

#include "base/bytes.h"
#include "files/wildcard.h"
#include "options/range_list.h"
#include "platform/console.h"

namespace vx {

// Turns the lines leaving a run's pipeline into output: each line is dropped, held back or
// written, with its header, affixes and side texts, and counted. For an input, start_input must
// come first, since begin_input and the header code read the state it stores; end_input then lets
// go of that state. The counts and the carry belong to the caller and are shared by reference, so
// the limit, the numbering and the separating lines can reach across inputs.
OutputStage::OutputStage(const RunSettings& settings, ExitCode& exit_code, RunCounts& counts, OutputCarry& carry,
                         const OutputSink& sink)
    : settings_(settings),
      exit_code_(exit_code),
      counts_(counts),
      carry_(carry),
      sink_(sink),
      affix_to_error_(settings.output.affixes_to_error),
      output_(sink.output),
      format_(settings.format) {
    affix_ = settings.output.affixes_to_error ? sink.error : output_;
    // Every rule that asks whether a line is blank: the -) texts are not
    // written after one.
    blank_rules_ = settings.output.drop_blank_lines || settings.output.drop_blank_after_blank ||
                   settings.rewriting.paragraphs || !settings.output.grip_closers.empty();
    switch (settings.reports.stream) {
        case NameStream::standard_error: names_ = sink.error; break;
        case NameStream::output: names_ = sink.output; break;
        case NameStream::none: names_ = nullptr; break;
    }
    // Worked out last, since it reads blank_rules_ and names_ set above.
    plain_ = !blank_rules_ && settings.output.limit < 0 && settings.output.range.empty() && !names_;
}

std::int32_t OutputStage::counted_number(NumberFor what) const {
    const std::int32_t base = settings_.format.numbering_base;
    if (settings_.format.numbering_mode == 2) {
        return base + (settings_.selection.count_input_per_file ? counts_.lines_in_file() : counts_.lines_in);
    }
    // With base 0 and 4 lines written, the next line is number 5 and the run's end is 4.
    return base + counts_.lines_out + (what == NumberFor::next_line ? 1 : 0);
}

void OutputStage::write_run_start(std::string_view program_path) {
    write_texts(*affix_, settings_.output.run_prefixes, counted_number(NumberFor::next_line),
                settings_.format.numbering_mode);
    affix_->write(program_path);
}

// -X9 / -X10 choose which names are reported; "+ " marks one that did not
// open when neither is given.
void OutputStage::report_name(std::string_view shown_name, bool opened) {
    const RunSettings& s = settings_;
    if (!s.reports.matched && !s.reports.bare) return;
    const bool neither = !s.reports.unopened && !s.reports.opened;
    // With neither switch both kinds are reported; with only -X9 an input that opened is passed
    // over.
    if (opened ? !(s.reports.opened || neither) : !(s.reports.unopened || neither)) return;
    platform::Stream& out = *sink_.reports;
    platform::clear_to_end_of_line(out);
    if (!s.reports.bare) out.write("MATCHED: ");
    if (!opened && neither) out.write("+ ");
    out.write(shown_name);
    out.put('\n');
}

void OutputStage::start_input(InputOutput& input) {
    input_ = &input;
    // Under a per-input limit this also sets lines_out to 0, so outside numbering mode 2 the "#"
    // numbers start again with the input.
    counts_.start_input(settings_.output.limit_per_input);
    output_ = input.output ? input.output : sink_.output;
    if (!settings_.output.affixes_to_error) affix_ = output_;
}

void OutputStage::end_input() {
    // Compared before output_ is reset, while it still names the input's own stream. The null
    // keeps write_run_end and flush off a stream that is gone.
    if (affix_ == output_ && output_ != sink_.output) affix_ = nullptr;
    output_ = sink_.output;
    input_ = nullptr;
}

void OutputStage::write_header_for(bool colon_line) {
    const InputView& view = input_->view;
    HeaderKind kind;
    kind.colon_lines = colon_line;
    kind.standard_input = view.standard_input;
    kind.no_stream = view.no_stream;
    write_header(*names_, kind, carry_.input_number, view.shown_name,
                 settings_.reports.stream == NameStream::standard_error, view.output_name);
}

void OutputStage::begin_input(bool colon_lines_to_come) {
    const RunSettings& s = settings_;
    const bool listing = s.reports.list_all_inputs;
    // carry_.shown still speaks of the previous input here; it is cleared only further down.
    if (carry_.shown && listing && names_) names_->put('\n');
    if (s.reports.scan_lines) {
        platform::Stream& err = *sink_.error;
        err.write("--------  scan [");
        err.write_number(carry_.input_number + 1);
        err.write("]: ");
        err.write(input_->view.shown_name);
        // The escape erases what a longer earlier name left behind, and the return without a
        // newline lets the next scan line overwrite this one.
        err.write("  \x1b[K\r");
        err.flush();
    }
    carry_.shown = false;
    ++carry_.input_number;
    input_->header_done = false;
    if (listing && names_ && !input_->view.unread) {
        write_header_for(colon_lines_to_come);
        input_->header_done = true;
    }
}

void OutputStage::end_colon_lines() {
    carry_.shown = false;
    // The input's own lines take a number of their own: after -: lines under 3 they are headed 4.
    ++carry_.input_number;
    if (settings_.reports.list_all_inputs && names_ && !input_->view.unread) {
        names_->put('\n');
        write_header_for(false);
        input_->header_done = true;
    }
}

void OutputStage::open_gripped_line() {
    write_texts(*output_, settings_.output.grip_openers, 0, 0);
    close_after_ = true;
}

bool OutputStage::reaches_limit() const {
    // Limit 0 is reached before any line. The test is not for equality because a paragraph break
    // can overshoot: with limit 3 and 2 lines written, a blank line and its break make 4.
    return settings_.output.limit >= 0 && settings_.output.limit <= counts_.lines_out;
}

LineStep OutputStage::reached_limit() {
    exit_code_.note_event(Event::limit);
    if (!settings_.output.limit_per_input) counts_.stop_run = true;
    return LineStep::end_input;
}

// write() for a line that some rule decides on, or that gets more than
// its own bytes.
LineStep OutputStage::write_decided(std::string_view line, bool colon_line) {
    const RunSettings& s = settings_;
    if (plain_) {
        // No rule decides, but the line gets side texts or more than a prefix.
        count_up(counts_.lines_passed);
        write_line(*affix_, *output_, line, format_, counted_number(NumberFor::next_line), left_text_, right_text_);
        count_up(counts_.lines_out);
        return LineStep::next_line;
    }
    const bool blank = blank_rules_ && is_blank_line(line);
    if (blank && (s.output.drop_blank_lines || (s.output.drop_blank_after_blank && carry_.blank_run))) {
        exit_code_.note_event(Event::blank_dropped);
        return LineStep::next_line;
    }
    // Set only for lines that were kept, so under -y0 the first of three blank lines stays and the
    // flag it leaves drops the other two.
    carry_.blank_run = blank;
    if (!reaches_limit()) {
        // Counted before the range test, so the range sees this line's own number, from 1, and
        // lines outside it count too.
        count_up(counts_.lines_passed);
        if (s.output.range.empty() || in_output_range()) {
            if (names_ && !carry_.shown) show_input(colon_line);
            write_line(*affix_, *output_, line, format_, counted_number(NumberFor::next_line), left_text_, right_text_);
            count_up(counts_.lines_out);
        }
        // Outside the range test: a blank line that is not written still gives its break, which
        // counts as one line.
        if (blank && s.rewriting.paragraphs) {
            output_->write("\n\n");
            count_up(counts_.lines_out);
        }
    }
    // The openers went out without a range or limit test, so the closers do not depend on one
    // either.
    if (!blank && close_after_) write_texts(*output_, s.output.grip_closers, 0, 0);
    // Asked again after writing, so the input ends with the last line allowed instead of taking
    // one more.
    if (reaches_limit()) return reached_limit();
    return LineStep::next_line;
}

bool OutputStage::in_output_range() const {
    const std::int32_t n = settings_.output.count_per_input ? counts_.lines_passed_file() : counts_.lines_passed;
    return range_test(settings_.output.range, n) == range_inside;
}

// The input's first written line: the separating line and, unless already
// written, the header.
void OutputStage::show_input(bool colon_line) {
    const RunSettings& s = settings_;
    // In modes 5 and 6 begin_input and end_colon_lines see to the separating line.
    if (s.reports.mode != 5 && s.reports.mode != 6) names_->put('\n');
    if (!input_->header_done) write_header_for(colon_line);
    input_->header_done = true;
    carry_.shown = true;
    if (s.reports.stream == NameStream::standard_error) names_->put('\n');
}

void OutputStage::write_run_end() {
    if (affix_) {
        write_texts(*affix_, settings_.output.run_suffixes, counted_number(NumberFor::run_end),
                    settings_.format.numbering_mode);
    }
}

void OutputStage::flush() {
    output_->flush();
    sink_.output->flush();
    if (affix_) affix_->flush();
}

}  // namespace vx
