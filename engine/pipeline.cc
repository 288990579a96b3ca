// The line pipeline: the stages in their fixed order, each a short step.
#include "engine/pipeline.h"
#include "engine/settings.h"

#include <cstring>

#include "base/bytes.h"
#include "options/range_list.h"
#include "text/mask.h"
#include "text/positions.h"
#include "text/replace.h"
#include "text/transforms.h"
#include "text/utf8_lines.h"

namespace vx {

namespace {

const List* list_or_null(const List& l) { return l.empty() ? nullptr : &l; }

}  // namespace

PipelineCarry::PipelineCarry(const RunSettings& settings)
    : marker_cursor(settings.selection.markers.cbegin()),
      marker_matcher(settings.selection.toggle_mode, settings.selection.letters),
      after_grip(settings.selection.after_grip) {}

Pipeline::Pipeline(const RunSettings& settings, ExitCode& exit_code, OutputStage& output, PipelineCarry& carry,
                   EnvironmentRecord* environment_record)
    : settings_(settings),
      exit_code_(exit_code),
      output_(output),
      counts_(output.counts()),
      carry_(carry),
      changes_lines_(settings.read_plan.changes_lines),
      environment_record_(environment_record),
      utf8_(settings.rewriting.letters == Letters::utf8) {
    const Selection& sel = settings.selection;
    const Cutting& cutting = settings.cutting;
    const Rewriting& rw = settings.rewriting;
    if (!sel.grips.empty()) grips_.emplace(sel.grips, sel.grip_mode, sel.all_grips, sel.letters);
    if (cutting.mask_stage) {
        pre_marks_ = marks_from_codes(list_or_null(cutting.pre_mark_codes));
        post_marks_ = marks_from_codes(list_or_null(cutting.post_mark_codes));
    }
    active_.range = !sel.input_range.empty();
    active_.markers = !sel.markers.empty();
    active_.piece = cutting.delimiter_stage;
    active_.grip = grips_.has_value();
    active_.replace = rw.case_pairs || rw.nocase_pairs;
    active_.transform = cutting.mask_stage || rw.tabs_to_blanks || rw.trim || rw.join_lines || rw.absorb_blanks ||
                        rw.upper_case || rw.lower_case || rw.each_char_text.has_value();
    // Pairs that replace one byte by one byte are a byte map, unless the
    // run asks for the event of a line they leave as it was.
    if (active_.replace && settings.read_plan.replacements_map_bytes && !exit_code.selects(Event::unchanged)) {
        byte_pairs_.emplace(byte_map_of(rw, false));
    } else if (active_.replace) {
        for (const ListNode& n : rw.case_search) case_finders_.emplace_back(n.text, false, rw.letters);
        for (const ListNode& n : rw.nocase_search) nocase_finders_.emplace_back(n.text, true, rw.letters);
    }
    active_.nongrips = !sel.nongrips.empty();
    for (const ListNode& n : sel.nongrips) nongrip_searches_.emplace_back(n.text, sel.nocase_nongrips, sel.letters);
    if (cutting.letters == Letters::utf8) letter_gaps_reach_ = letter_gaps_reach(cutting.letter_gaps);
    if (utf8_ && (rw.upper_case || rw.lower_case)) letter_case_ = std::make_unique<const CaseMapper>(rw.upper_case);
    active_.environment = settings.environment_editing;
    active_.duplicates = sel.drop_duplicates;
    cuts_ = cutting.reverse_lines || !cutting.letter_gaps.empty() || !cutting.word_gaps.empty();
    // Compared as a whole, so that a stage added later is never missed here.
    bare_ = !changes_lines_ && active_ == Active{};
    duplicates_only_ = !changes_lines_ && sel.duplicate_words.empty() && active_ == Active{.duplicates = true};
}

// Each stage is called only when the run switched it on (active_), so a
// line pays for the stages it meets, not for every stage there is. The runs
// without a stage and with -y2 alone take the short way of process_line().
LineStep Pipeline::process_staged(std::string_view line, bool colon_line) {
    auto step = [](Verdict v) { return v == Verdict::end_input ? LineStep::end_input : LineStep::next_line; };
    const Active& on = active_;

    count(line);
    if (on.range) {
        if (Verdict v = take_input_range(); v != Verdict::go_on) return step(v);
    }
    counts_.line_taken = true;  // the line passed the input range
    if (on.markers) {
        if (Verdict v = toggle_markers(line); v != Verdict::go_on) return step(v);
    }
    output_.begin_line();
    // The line is copied into line_ only once a stage is about to change
    // it: a line the grip drops is never copied.
    owned_ = false;
    std::string_view cur = line;
    if (changes_lines_ && cuts_) {
        cur = cut(line);
        owned_ = true;
    }
    if (on.piece) {
        if (Verdict v = take_piece(cur); v != Verdict::go_on) return step(v);
    }
    bool gripped = false;
    if (on.grip) {
        if (Verdict v = grip(cur, gripped); v != Verdict::go_on) return step(v);
    }
    const bool replace = on.replace && (gripped || !settings_.selection.grip_marking);
    if (changes_lines_ && !owned_ && (replace || on.transform)) {
        own_line(cur);
        owned_ = true;
    }
    if (replace) replace_pairs();
    if (on.transform) transform();
    if (owned_) cur = line_;
    const bool drop = on.nongrips && dropped_by_nongrips(cur);
    if (on.environment) return edit_environment_with(cur);
    if (on.duplicates && repeats_previous(cur)) return LineStep::next_line;
    if (drop) {
        exit_code_.note_event(Event::nongrip_drop);
        return LineStep::next_line;
    }
    return output_.write(cur, colon_line);
}

// The input range (-i/-I), by the full line number: beyond its end the
// input ends, and the run too when input is counted over the run; outside
// it the line is passed over.
Pipeline::Verdict Pipeline::take_input_range() {
    const Selection& sel = settings_.selection;
    const std::int32_t number = sel.count_input_per_file ? counts_.lines_in_file() : counts_.lines_in;
    const RangeTest r = range_test(sel.input_range, number);
    if (r == range_beyond) {
        if (!sel.count_input_per_file) counts_.stop_run = true;
        return Verdict::end_input;
    }
    if (r == range_outside) return Verdict::pass_over;
    return Verdict::go_on;
}

// The toggle markers switch input on and off.
Pipeline::Verdict Pipeline::toggle_markers(std::string_view line) {
    const Selection& sel = settings_.selection;
    PipelineCarry& c = carry_;
    const int r = toggle_match(line, c.marker_cursor, sel.markers.cend(), 'P', c.input_switch, c.marker_matcher,
                               marker_wrap(sel));
    if (r != toggle_none) exit_code_.note_event(Event::marker);
    if (r == toggle_other || (r == toggle_none && !c.input_switch)) return Verdict::pass_over;
    return Verdict::go_on;
}

// -t3 reverses the line before anything is cut from it; then the
// letter and word gaps.
std::string_view Pipeline::cut(std::string_view line) {
    const Cutting& cutting = settings_.cutting;
    own_line(line);
    if (cutting.reverse_lines) {
        if (cutting.letters == Letters::utf8) reverse_letters(line_, scratch_.letters);
        else reverse_line(line_);
    }
    if (!cutting.letter_gaps.empty() &&
        (cutting.letters == Letters::utf8 ? remove_letter_gaps(line_, cutting.letter_gaps, letter_gaps_reach_, scratch_)
                                          : remove_gaps(line_, cutting.letter_gaps, scratch_)) != 0) {
        exit_code_.note_event(Event::letter_gaps);
    }
    if (!cutting.word_gaps.empty() && remove_word_gaps(line_, cutting.word_gaps, scratch_) != 0) {
        exit_code_.note_event(Event::word_gaps);
    }
    return line_;
}

// The piece between delimiters; a line without one is passed over.
Pipeline::Verdict Pipeline::take_piece(std::string_view& line) {
    const Cutting& cutting = settings_.cutting;
    const std::optional<Piece> piece =
        find_between_pairs(line, cutting.left_delimiters, cutting.right_delimiters, cutting.nocase_delimiters,
                           cutting.delimiters_from_end, cutting.keep_delimiters, cutting.letters);
    if (!piece) return Verdict::pass_over;
    exit_code_.note_event(Event::delimiters);
    line = line.substr(piece->start, piece->length);
    if (owned_) line = own_line(line);
    return Verdict::go_on;
}

// Grips select lines and keep the -! window after a gripped one; with
// -( -) -j9 they mark lines instead.
Pipeline::Verdict Pipeline::grip(std::string_view line, bool& gripped) {
    const Selection& sel = settings_.selection;
    gripped = grips_->match(line) != 0;
    if (sel.grip_mark_mode) {
        if (gripped) {
            output_.open_gripped_line();
            exit_code_.note_event(Event::gripped);
        }
    } else if (gripped) {
        exit_code_.note_event(Event::gripped);
        carry_.after_grip = 0;
    } else if (carry_.after_grip < sel.after_grip) {
        ++carry_.after_grip;
    } else {
        exit_code_.note_event(Event::grip_drop);
        return Verdict::pass_over;
    }
    return Verdict::go_on;
}

// Replacements, on gripped lines only under -j9: the -q/-r pairs, then
// the -Q/-R pairs on their result. A pass that leaves the line as it was
// is an event.
void Pipeline::replace_pairs() {
    const Rewriting& rw = settings_.rewriting;
    if (byte_pairs_) {
        byte_pairs_->apply(line_.data(), line_.size());
        return;
    }
    if (rw.case_pairs && !apply_replacements_in_place(line_, rw.case_search, rw.case_replace, false, rw.word_mode,
                                                      list_or_null(rw.case_at_start), scratch_, case_finders_.data())) {
        exit_code_.note_event(Event::unchanged);
    }
    if (rw.nocase_pairs &&
        !apply_replacements_in_place(line_, rw.nocase_search, rw.nocase_replace, true, rw.word_mode,
                                     list_or_null(rw.nocase_at_start), scratch_, nocase_finders_.data())) {
        exit_code_.note_event(Event::unchanged);
    }
}

// Masks keep only their matches; then tabs, trimming, joining,
// blank runs, case, the -A text.
void Pipeline::transform() {
    const Cutting& cutting = settings_.cutting;
    const Rewriting& rw = settings_.rewriting;
    ExitCode& code = exit_code_;
    if (cutting.mask_stage) {
        const int r =
            mask_filter(line_, cutting.masks, pre_marks_, post_marks_, cutting.nocase_masks, scratch_, cutting.letters);
        if (r == mask_unchanged || r == mask_changed) code.note_event(Event::mask);
    }
    if (rw.tabs_to_blanks && tabs_to_blanks(line_)) code.note_event(Event::tab);
    if (rw.trim && trim_blanks(line_, *rw.trim) != 0) code.note_event(Event::trimmed);
    if (rw.join_lines) {
        // The line feeds found with memchr become blanks; one is an event.
        char* p = line_.data();
        char* const end = p + line_.size();
        bool joined = false;
        while ((p = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
            *p++ = ' ';
            joined = true;
        }
        if (joined) code.note_event(Event::joined);
    }
    if (rw.absorb_blanks) {
        absorb_blanks(line_);
        code.note_event(Event::absorbed);
    }
    if (rw.upper_case) {
        if (letter_case_) change_case(line_, *letter_case_, scratch_.letters);
        else case_fold(line_, true);
    } else if (rw.lower_case) {
        if (letter_case_) change_case(line_, *letter_case_, scratch_.letters);
        else case_fold(line_, false);
    }
    if (rw.each_char_text) {
        if (utf8_) affix_each_letter(line_, *rw.each_char_text, scratch_);
        else affix_each_char(line_, *rw.each_char_text);
        code.note_event(Event::each_char);
    }
}

// Non-grip strings: the -~ strings and the plain words. One that occurs
// drops the line; with -J2 all of them must occur. The drop itself comes
// after the duplicate test.
bool Pipeline::dropped_by_nongrips(std::string_view line) const {
    const Selection& sel = settings_.selection;
    auto search = nongrip_searches_.begin();
    for (auto it = sel.nongrips.begin(); it != sel.nongrips.end(); ++it, ++search) {
        const bool contained = static_cast<bool>(search->find(line.data(), line.size()));
        if (!sel.all_nongrips) {
            if (contained) return true;
        } else if (!contained) {
            return false;
        } else if (std::next(it) == sel.nongrips.end()) {
            return true;
        }
    }
    return false;
}

// Under -= every line that gets here, its trailing line feeds removed,
// is an assignment, deletion, query or listing of the environment block;
// nothing reaches the output.
LineStep Pipeline::edit_environment_with(std::string_view line) {
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (edit_environment(output_.output(), environment_record_, line, settings_.environment_check) == 0) {
        carry_.environment_failed = true;
    }
    return LineStep::next_line;
}

// Duplicates: a line that repeats the last one kept (on the chosen
// words with negative -y values) is passed over.
bool Pipeline::repeats_previous(std::string_view line) {
    const Selection& sel = settings_.selection;
    PipelineCarry& c = carry_;
    if (!sel.duplicate_words.empty() && same_words(sel.duplicate_words, c.previous_line, line) == 0) return true;
    if (c.previous_line && *c.previous_line == line) return true;
    // A line the stages changed lives in line_, which the next line
    // overwrites: it is copied. The caller's line stays until its reader
    // says otherwise.
    if (owned_) {
        c.previous_copy.assign(line.data(), line.size());
        c.previous_line = c.previous_copy;
    } else {
        c.previous_line = line;
    }
    return false;
}

void Pipeline::lines_will_move() {
    PipelineCarry& c = carry_;
    if (!c.previous_line || c.previous_line->data() == c.previous_copy.data()) return;
    c.previous_copy.assign(c.previous_line->data(), c.previous_line->size());
    c.previous_line = c.previous_copy;
}

// The line as the pipeline's own text that stages may change in place; a
// line that already is that text (or a piece of it) stays where it is.
std::string_view Pipeline::own_line(std::string_view line) {
    const char* base = line_.data();
    if (line.data() >= base && line.data() <= base + line_.size()) {
        const std::size_t offset = static_cast<std::size_t>(line.data() - base);
        line_.resize(offset + line.size());
        line_.erase(0, offset);
    } else {
        // Not a piece of line_: a plain append, without the overlap checks
        // of assign.
        line_.clear();
        line_.append(line.data(), line.size());
    }
    return line_;
}

}  // namespace vx
