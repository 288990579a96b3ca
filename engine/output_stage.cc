// The output stage: the texts around the run, headers, name reports and
// scan lines, and the decision which lines are written where.
#include "engine/output_stage.h"

#include "files/wildcard.h"
#include "options/bytes.h"
#include "options/range_list.h"
#include "platform/console.h"

namespace vx {

OutputStage::OutputStage(const RunSettings& settings, ExitCode& exit_code, platform::Stream& run_output)
    : settings_(settings), exit_code_(exit_code), run_output_(&run_output), output_(&run_output) {
    affix_ = settings.affixes_to_error ? &platform::standard_error() : output_;
    format_.prefixes = settings.line_prefixes.empty() ? nullptr : &settings.line_prefixes;
    format_.suffixes = settings.line_suffixes.empty() ? nullptr : &settings.line_suffixes;
    format_.width = settings.width;
    format_.protect_words = settings.protect_words;
    format_.pad_mode = settings.pad_mode;
    format_.numbering_mode = settings.numbering_mode;
    format_.letters = settings.letters;
    format_.prefix_text = plain_texts(format_.prefixes, settings.numbering_mode);
    format_.decide_kind();
    // Every rule that asks whether a line is blank: the -) texts are not
    // written after one.
    blank_rules_ = settings.drop_blank_lines || settings.drop_blank_after_blank || settings.paragraphs ||
                   !settings.grip_closers.empty();
    switch (settings.name_stream) {
        case NameStream::standard_error: names_ = &platform::standard_error(); break;
        case NameStream::output: names_ = run_output_; break;
        case NameStream::none: names_ = nullptr; break;
    }
    plain_ = !blank_rules_ && settings.output_limit < 0 && settings.output_range.empty() && !names_;
}

std::int32_t OutputStage::counted_number(NumberFor what) const {
    const std::int32_t base = settings_.numbering_base;
    if (settings_.numbering_mode == 2) {
        return base + (settings_.count_input_per_file ? counts_.lines_in_file : counts_.lines_in);
    }
    return base + counts_.lines_out + (what == NumberFor::next_line ? 1 : 0);
}

void OutputStage::write_run_start(std::string_view program_path) {
    write_texts(*affix_, settings_.run_prefixes, counted_number(NumberFor::next_line), settings_.numbering_mode);
    affix_->write(program_path);
}

// -X9 / -X10 choose which names are reported; "+ " marks one that did not
// open when neither is given.
void OutputStage::report_name(std::string_view shown_name, bool opened) {
    const RunSettings& s = settings_;
    if (!s.report_matched && !s.report_bare) return;
    const bool neither = !s.report_unopened && !s.report_opened;
    if (opened ? !(s.report_opened || neither) : !(s.report_unopened || neither)) return;
    platform::Stream& out = platform::standard_output();
    platform::clear_to_end_of_line(out);
    if (!s.report_bare) out.write("MATCHED: ");
    if (!opened && neither) out.write("+ ");
    out.write(shown_name);
    out.put('\n');
}

void OutputStage::start_input(platform::Stream* per_input_output) {
    counts_.lines_in_file = 0;
    counts_.lines_passed_file = 0;
    if (settings_.limit_per_input) counts_.lines_out = 0;
    output_ = per_input_output ? per_input_output : run_output_;
    if (!settings_.affixes_to_error) affix_ = output_;
}

void OutputStage::end_input() {
    if (affix_ == output_ && output_ != run_output_) affix_ = nullptr;
    output_ = run_output_;
}

void OutputStage::write_header_for(bool colon_line) {
    HeaderKind kind;
    kind.colon_lines = colon_line;
    kind.standard_input = input_.standard_input;
    kind.no_stream = input_.no_stream;
    write_header(*names_, kind, input_number_, input_.shown_name,
                 settings_.name_stream == NameStream::standard_error, input_.output_name);
}

void OutputStage::begin_input(const InputView& input, bool colon_lines_to_come) {
    const RunSettings& s = settings_;
    const bool listing = s.list_all_inputs;
    if (shown_ && listing && names_) names_->put('\n');
    input_ = input;
    if (s.scan_lines) {
        platform::Stream& err = platform::standard_error();
        err.write("--------  scan [");
        err.write_number(input_number_ + 1);
        err.write("]: ");
        err.write(input_.shown_name);
        err.write("  \x1b[K\r");
        err.flush();
    }
    shown_ = false;
    ++input_number_;
    header_done_ = false;
    if (listing && names_ && !input_.unread) {
        write_header_for(colon_lines_to_come);
        header_done_ = true;
    }
}

void OutputStage::end_colon_lines() {
    shown_ = false;
    ++input_number_;
    if (settings_.list_all_inputs && names_ && !input_.unread) {
        names_->put('\n');
        write_header_for(false);
        header_done_ = true;
    }
}

void OutputStage::open_gripped_line() {
    write_texts(*output_, settings_.grip_openers, 0, 0);
    close_after_ = true;
}

bool OutputStage::reaches_limit() const {
    return settings_.output_limit >= 0 && settings_.output_limit <= counts_.lines_out;
}

LineStep OutputStage::reached_limit() {
    exit_code_.note_event(Event::limit);
    if (!settings_.limit_per_input) counts_.stop_run = true;
    return LineStep::end_input;
}

// write() for a line that some rule decides on, or that gets more than
// its own bytes.
LineStep OutputStage::write_decided(std::string_view line, bool colon_line) {
    const RunSettings& s = settings_;
    if (plain_) {
        // No rule decides, but the line gets side texts or more than a prefix.
        count_up(counts_.lines_passed);
        count_up(counts_.lines_passed_file);
        write_line(*affix_, *output_, line, format_, counted_number(NumberFor::next_line), left_text_, right_text_);
        count_up(counts_.lines_out);
        return LineStep::next_line;
    }
    const bool blank = blank_rules_ && is_blank_line(line);
    if (blank && (s.drop_blank_lines || (s.drop_blank_after_blank && blank_run_))) {
        exit_code_.note_event(Event::blank_dropped);
        return LineStep::next_line;
    }
    blank_run_ = blank;
    if (!reaches_limit()) {
        count_up(counts_.lines_passed);
        count_up(counts_.lines_passed_file);
        if (s.output_range.empty() || in_output_range()) {
            if (names_ && !shown_) show_input(colon_line);
            write_line(*affix_, *output_, line, format_, counted_number(NumberFor::next_line), left_text_,
                       right_text_);
            count_up(counts_.lines_out);
        }
        if (blank && s.paragraphs) {
            output_->write("\n\n");
            count_up(counts_.lines_out);
        }
    }
    if (!blank && close_after_) write_texts(*output_, s.grip_closers, 0, 0);
    if (reaches_limit()) return reached_limit();
    return LineStep::next_line;
}

bool OutputStage::in_output_range() const {
    const std::int32_t n = settings_.count_output_per_file ? counts_.lines_passed_file : counts_.lines_passed;
    return range_test(settings_.output_range, n) == range_inside;
}

// The input's first written line: the separating line and, unless already
// written, the header.
void OutputStage::show_input(bool colon_line) {
    const RunSettings& s = settings_;
    if (s.name_report_mode != 5 && s.name_report_mode != 6) names_->put('\n');
    if (!header_done_) write_header_for(colon_line);
    header_done_ = true;
    shown_ = true;
    if (s.name_stream == NameStream::standard_error) names_->put('\n');
}

void OutputStage::write_run_end() {
    if (affix_) {
        write_texts(*affix_, settings_.run_suffixes, counted_number(NumberFor::run_end), settings_.numbering_mode);
    }
}

void OutputStage::flush() {
    output_->flush();
    run_output_->flush();
    if (affix_) affix_->flush();
}

}  // namespace vx
