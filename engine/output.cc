// The output stage: the texts around the run, headers, name reports and
// scan lines, and the decision which lines are written where.
#include "files/line_reader.h"
#include "engine/run_state.h"
#include "files/wildcard.h"
#include "options/bytes.h"
#include "options/range_list.h"
#include "platform/console.h"
#include "platform/process.h"
#include "text/format_line.h"

namespace vx {

namespace {

bool reaches_limit(std::int16_t limit, std::int32_t lines_out) { return limit >= 0 && limit <= lines_out; }

}  // namespace

platform::Stream* Run::name_stream() const {
    switch (settings_.name_stream) {
        case NameStream::standard_error: return &platform::standard_error();
        case NameStream::output: return output_;
        case NameStream::none: break;
    }
    return nullptr;
}

// The number written for a "#" of -b and -e: the -# base plus the input
// line number in numbering mode 2, else the number of the line to write.
std::int32_t Run::line_number() const {
    const std::int32_t base = settings_.numbering_base;
    if (settings_.numbering_mode == 2) {
        return base + (settings_.count_input_per_file ? state_.lines_in_file : state_.lines_in);
    }
    return base + state_.lines_out + 1;
}

// -B texts, then the program's directory (-c1) or path (-c2).
void Run::write_run_start() {
    write_texts(*affix_, settings_.run_prefixes, line_number(), settings_.numbering_mode);
    if (settings_.path_mode == 1 || settings_.path_mode == 2) {
        std::string path = platform::executable_path();
        if (path.empty() && !words_.empty()) path = words_[0];
        if (settings_.path_mode == 1) {
            std::optional<Text> dir = existing_dir_part(path);
            if (dir) affix_->write(*dir);
        } else {
            affix_->write(path);
        }
    }
}

// -X7 / -X8: the name of an admitted input on standard output, as the
// -X9 / -X10 switches choose; "+ " marks one that did not open when
// neither is given.
void Run::report_name(bool opened) {
    const RunSettings& s = settings_;
    if (!s.report_matched && !s.report_bare) return;
    const bool neither = !s.report_unopened && !s.report_opened;
    if (opened ? !(s.report_opened || neither) : !(s.report_unopened || neither)) return;
    platform::Stream& out = platform::standard_output();
    platform::clear_to_end_of_line(out);
    if (!s.report_bare) out.write("MATCHED: ");
    if (!opened && neither) out.write("+ ");
    out.write(state_.shown_name);
    out.put('\n');
}

void Run::write_header_for(bool colon_line) {
    platform::Stream* names = name_stream();
    HeaderKind kind;
    kind.colon_lines = colon_line;
    kind.standard_input = state_.input_name.empty();
    kind.no_stream = state_.input == nullptr;
    write_header(*names, kind, state_.input_number, state_.shown_name,
                 settings_.name_stream == NameStream::standard_error, std::nullopt);
}

// The start of an input's output: the separating line, the scan line, and
// the header of name-report modes 5 and 6.
void Run::begin_input_output() {
    const RunSettings& s = settings_;
    platform::Stream* names = name_stream();
    const bool listing = s.name_report_mode == 5 || s.name_report_mode == 6;
    if (state_.shown && listing && names) names->put('\n');
    if (s.scan_lines) {
        platform::Stream& err = platform::standard_error();
        err.write("--------  scan [");
        err.write_number(state_.input_number + 1);
        err.write("]: ");
        err.write(state_.shown_name);
        err.write("  \x1b[K\r");
        err.flush();
    }
    state_.shown = false;
    ++state_.input_number;
    state_.header_done = false;
    const bool unread_standard_input = state_.input_name.empty() && !state_.read_standard_input;
    if (listing && names && !unread_standard_input) {
        write_header_for(state_.colon_cursor != s.colon_lines.cend());
        state_.header_done = true;
    }
}

// The -: lines are over: the input's own lines get a header of their own,
// except the standard-input entry of a run whose -F patterns found nothing,
// which serves only the -: lines.
void Run::end_colon_lines() {
    state_.shown = false;
    ++state_.input_number;
    platform::Stream* names = name_stream();
    const bool unread_standard_input = state_.input_name.empty() && !state_.read_standard_input;
    if ((settings_.name_report_mode == 5 || settings_.name_report_mode == 6) && names && !unread_standard_input) {
        names->put('\n');
        write_header_for(false);
        state_.header_done = true;
    }
}

// One line leaving the pipeline: the -N limit, the output range, the
// blank-line rules and the header before the input's first written line.
LineStep Run::output_line(std::string_view line, bool colon_line) {
    const RunSettings& s = settings_;
    const bool blank = is_blank_line(line);
    if (blank) {
        if (s.drop_blank_lines || (s.drop_blank_after_blank && state_.blank_run)) {
            state_.exit_code.note_event(Event::blank_dropped);
            return LineStep::next_line;
        }
    }
    state_.blank_run = blank;
    bool limit_reached = reaches_limit(s.output_limit, state_.lines_out);
    if (!limit_reached) {
        count_up(state_.lines_passed);
        count_up(state_.lines_passed_file);
        RangeTest r = range_inside;
        if (!s.output_range.empty()) {
            r = range_test(s.output_range, s.count_output_per_file ? state_.lines_passed_file : state_.lines_passed);
        }
        if (r == range_inside) {
            platform::Stream* names = name_stream();
            if (names && !state_.shown) {
                if (s.name_report_mode != 5 && s.name_report_mode != 6) names->put('\n');
                if (!state_.header_done) write_header_for(colon_line);
                state_.header_done = true;
                state_.shown = true;
                if (s.name_stream == NameStream::standard_error) names->put('\n');
            }
            write_line(*affix_, *output_, line, format_, line_number(), state_.left_text, state_.right_text);
            count_up(state_.lines_out);
        }
        if (blank && s.paragraphs) {
            output_->write("\n\n");
            count_up(state_.lines_out);
        }
        limit_reached = reaches_limit(s.output_limit, state_.lines_out);
    }
    if (!blank && state_.close_after) write_texts(*output_, s.grip_closers, 0, 0);
    if (limit_reached) {
        state_.exit_code.note_event(Event::limit);
        if (!s.limit_per_input) state_.stop_run = true;
        return LineStep::end_input;
    }
    return LineStep::next_line;
}

// -E texts at the end of the run, numbered by the lines written.
void Run::write_run_end() {
    std::int32_t number = settings_.numbering_base;
    if (settings_.numbering_mode == 2) {
        number += settings_.count_input_per_file ? state_.lines_in_file : state_.lines_in;
    } else {
        number += state_.lines_out;
    }
    write_texts(*affix_, settings_.run_suffixes, number, settings_.numbering_mode);
}

}  // namespace vx
