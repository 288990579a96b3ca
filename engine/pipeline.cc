// The line pipeline: the stages in their fixed order, each a short step.
#include "engine/pipeline.h"

#include <cstring>

#include "options/bytes.h"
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

Pipeline::Pipeline(const RunSettings& settings, ExitCode& exit_code, OutputStage& output,
                   EnvironmentRecord* environment_record)
    : settings_(settings),
      exit_code_(exit_code),
      output_(output),
      counts_(output.counts()),
      changes_lines_(settings.read_plan.changes_lines),
      marker_cursor_(settings.markers.cbegin()),
      marker_matcher_(settings.toggle_mode, settings.letters),
      after_grip_(settings.after_grip),
      environment_record_(environment_record),
      utf8_(settings.letters == Letters::utf8) {
    if (!settings.grips.empty()) grips_.emplace(settings.grips, settings.grip_mode, settings.all_grips, settings.letters);
    if (settings.mask_stage) {
        pre_marks_ = marks_from_codes(list_or_null(settings.pre_mark_codes));
        post_marks_ = marks_from_codes(list_or_null(settings.post_mark_codes));
    }
    active_.range = !settings.input_range.empty();
    active_.markers = !settings.markers.empty();
    active_.piece = settings.delimiter_stage;
    active_.grip = grips_.has_value();
    active_.replace = settings.case_pairs || settings.nocase_pairs;
    active_.transform = settings.mask_stage || settings.tabs_to_blanks || settings.trim_mode != -1 ||
                        settings.join_lines || settings.absorb_blanks || settings.upper_case ||
                        settings.lower_case || settings.each_char_text.has_value();
    // Pairs that replace one byte by one byte are a byte map, unless the
    // run asks for the event of a line they leave as it was.
    if (active_.replace && settings.read_plan.replacements_map_bytes && !exit_code.selects(Event::unchanged)) {
        byte_pairs_.emplace(byte_map_of(settings, false));
    } else if (active_.replace) {
        for (const ListNode& n : settings.case_search) case_finders_.emplace_back(n.text, false, settings.letters);
        for (const ListNode& n : settings.nocase_search) nocase_finders_.emplace_back(n.text, true, settings.letters);
    }
    active_.nongrips = !settings.nongrips.empty();
    for (const ListNode& n : settings.nongrips) {
        nongrip_searches_.emplace_back(n.text, settings.nocase_nongrips, settings.letters);
    }
    if (utf8_) letter_gaps_reach_ = letter_gaps_reach(settings.letter_gaps);
    if (utf8_ && (settings.upper_case || settings.lower_case)) {
        letter_case_ = std::make_unique<const CaseMapper>(settings.upper_case);
    }
    active_.environment = settings.environment_editing;
    active_.duplicates = settings.drop_duplicates;
    cuts_ = settings.reverse_lines || !settings.letter_gaps.empty() || !settings.word_gaps.empty();
    // Compared as a whole, so that a stage added later is never missed here.
    bare_ = !changes_lines_ && active_ == Active{};
    duplicates_only_ = !changes_lines_ && settings.duplicate_words.empty() && active_ == Active{.duplicates = true};
}

// Each stage is called only when the run switched it on (active_), so a
// line pays for the stages it meets, not for every stage there is. The runs
// without a stage and with -y2 alone take the short way of process_line().
LineStep Pipeline::process_staged(std::string_view line, bool colon_line) {
    auto step = [](Verdict v) { return v == Verdict::end_input ? LineStep::end_input : LineStep::next_line; };
    const Active& on = active_;

    count(line);  // 1
    if (on.range) {
        if (Verdict v = take_input_range(); v != Verdict::go_on) return step(v);  // 2
    }
    counts_.line_taken = true;  // 3
    if (on.markers) {
        if (Verdict v = toggle_markers(line); v != Verdict::go_on) return step(v);  // 4
    }
    output_.begin_line();
    // The line is copied into line_ only once a stage is about to change
    // it: a line the grip drops is never copied.
    owned_ = false;
    std::string_view cur = line;
    if (changes_lines_ && cuts_) {
        cur = cut(line);  // 5 to 7
        owned_ = true;
    }
    if (on.piece) {
        if (Verdict v = take_piece(cur); v != Verdict::go_on) return step(v);  // 8
    }
    bool gripped = false;
    if (on.grip) {
        if (Verdict v = grip(cur, gripped); v != Verdict::go_on) return step(v);  // 9
    }
    const bool replace = on.replace && (gripped || !settings_.grip_marking);
    if (changes_lines_ && !owned_ && (replace || on.transform)) {
        own_line(cur);
        owned_ = true;
    }
    if (replace) replace_pairs();       // 10
    if (on.transform) transform();      // 11 to 17
    if (owned_) cur = line_;
    const bool drop = on.nongrips && dropped_by_nongrips(cur);            // 18
    if (on.environment) return edit_environment_with(cur);               // 19
    if (on.duplicates && repeats_previous(cur)) return LineStep::next_line;  // 20
    if (drop) {                                                           // 21
        exit_code_.note_event(Event::nongrip_drop);
        return LineStep::next_line;
    }
    return output_.write(cur, colon_line);  // 22
}

// 2. The input range (-i/-I), by the full line number: beyond its end the
// input ends, and the run too when input is counted over the run; outside
// it the line is passed over.
Pipeline::Verdict Pipeline::take_input_range() {
    const RunSettings& s = settings_;
    const std::int32_t number = s.count_input_per_file ? counts_.lines_in_file : counts_.lines_in;
    const RangeTest r = range_test(s.input_range, number);
    if (r == range_beyond) {
        if (!s.count_input_per_file) counts_.stop_run = true;
        return Verdict::end_input;
    }
    if (r == range_outside) return Verdict::pass_over;
    return Verdict::go_on;
}

// 4. The toggle markers switch input on and off.
Pipeline::Verdict Pipeline::toggle_markers(std::string_view line) {
    const RunSettings& s = settings_;
    const int r = toggle_match(line, marker_cursor_, s.markers.cend(), 'P', input_switch_, marker_matcher_,
                               marker_wrap(s));
    if (r != toggle_none) exit_code_.note_event(Event::marker);
    if (r == toggle_other || (r == toggle_none && !input_switch_)) return Verdict::pass_over;
    return Verdict::go_on;
}

// 5. -t3 reverses the line before anything is cut from it; 6. and 7. the
// letter and word gaps.
std::string_view Pipeline::cut(std::string_view line) {
    const RunSettings& s = settings_;
    own_line(line);
    if (s.reverse_lines) {
        if (utf8_) reverse_letters(line_, scratch_.letters);
        else reverse_line(line_);
    }
    if (!s.letter_gaps.empty() &&
        (utf8_ ? remove_letter_gaps(line_, s.letter_gaps, letter_gaps_reach_, scratch_)
               : remove_gaps(line_, s.letter_gaps, scratch_)) != 0) {
        exit_code_.note_event(Event::letter_gaps);
    }
    if (!s.word_gaps.empty() && remove_word_gaps(line_, s.word_gaps, scratch_) != 0) {
        exit_code_.note_event(Event::word_gaps);
    }
    return line_;
}

// 8. The piece between delimiters; a line without one is passed over.
Pipeline::Verdict Pipeline::take_piece(std::string_view& line) {
    const RunSettings& s = settings_;
    const std::optional<Piece> piece =
        find_between_pairs(line, s.left_delimiters, s.right_delimiters, s.nocase_delimiters, s.delimiters_from_end,
                           s.keep_delimiters, s.letters);
    if (!piece) return Verdict::pass_over;
    exit_code_.note_event(Event::delimiters);
    line = line.substr(piece->start, piece->length);
    if (owned_) line = own_line(line);
    return Verdict::go_on;
}

// 9. Grips select lines and keep the -! window after a gripped one; with
// -( -) -j9 they mark lines instead.
Pipeline::Verdict Pipeline::grip(std::string_view line, bool& gripped) {
    const RunSettings& s = settings_;
    gripped = grips_->match(line) != 0;
    if (s.grip_mark_mode) {
        if (gripped) {
            output_.open_gripped_line();
            exit_code_.note_event(Event::gripped);
        }
    } else if (gripped) {
        exit_code_.note_event(Event::gripped);
        after_grip_ = 0;
    } else if (after_grip_ < s.after_grip) {
        ++after_grip_;
    } else {
        exit_code_.note_event(Event::grip_drop);
        return Verdict::pass_over;
    }
    return Verdict::go_on;
}

// 10. Replacements, on gripped lines only under -j9: the -q/-r pairs, then
// the -Q/-R pairs on their result. A pass that leaves the line as it was
// is an event.
void Pipeline::replace_pairs() {
    const RunSettings& s = settings_;
    if (byte_pairs_) {
        byte_pairs_->apply(line_.data(), line_.size());
        return;
    }
    if (s.case_pairs &&
        !apply_replacements_in_place(line_, s.case_search, s.case_replace, false, s.word_mode,
                                     list_or_null(s.case_at_start), scratch_, case_finders_.data())) {
        exit_code_.note_event(Event::unchanged);
    }
    if (s.nocase_pairs &&
        !apply_replacements_in_place(line_, s.nocase_search, s.nocase_replace, true, s.word_mode,
                                     list_or_null(s.nocase_at_start), scratch_, nocase_finders_.data())) {
        exit_code_.note_event(Event::unchanged);
    }
}

// 11. Masks keep only their matches; 12. to 17. tabs, trimming, joining,
// blank runs, case, the -A text.
void Pipeline::transform() {
    const RunSettings& s = settings_;
    ExitCode& code = exit_code_;
    if (s.mask_stage) {
        const int r = mask_filter(line_, s.masks, pre_marks_, post_marks_, s.nocase_masks, scratch_, s.letters);
        if (r == mask_unchanged || r == mask_changed) code.note_event(Event::mask);
    }
    if (s.tabs_to_blanks && tabs_to_blanks(line_)) code.note_event(Event::tab);
    if (s.trim_mode != -1 && trim_blanks(line_, s.trim_mode) != 0) code.note_event(Event::trimmed);
    if (s.join_lines) {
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
    if (s.absorb_blanks) {
        absorb_blanks(line_);
        code.note_event(Event::absorbed);
    }
    if (s.upper_case) {
        if (letter_case_) change_case(line_, *letter_case_, scratch_.letters);
        else case_fold(line_, true);
    } else if (s.lower_case) {
        if (letter_case_) change_case(line_, *letter_case_, scratch_.letters);
        else case_fold(line_, false);
    }
    if (s.each_char_text) {
        if (utf8_) affix_each_letter(line_, *s.each_char_text, scratch_);
        else affix_each_char(line_, *s.each_char_text);
        code.note_event(Event::each_char);
    }
}

// 18. Non-grip strings: the -~ strings and the plain words. One that occurs
// drops the line; with -J2 all of them must occur. The drop itself comes
// after the duplicate test.
bool Pipeline::dropped_by_nongrips(std::string_view line) const {
    const RunSettings& s = settings_;
    auto search = nongrip_searches_.begin();
    for (auto it = s.nongrips.begin(); it != s.nongrips.end(); ++it, ++search) {
        const bool contained = static_cast<bool>(search->find(line.data(), line.size()));
        if (!s.all_nongrips) {
            if (contained) return true;
        } else if (!contained) {
            return false;
        } else if (std::next(it) == s.nongrips.end()) {
            return true;
        }
    }
    return false;
}

// 19. Under -= every line that gets here, its trailing line feeds removed,
// is an assignment, deletion, query or listing of the environment block;
// nothing reaches the output.
LineStep Pipeline::edit_environment_with(std::string_view line) {
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (edit_environment(output_.output(), environment_record_, line, settings_.environment_check) == 0) {
        environment_failed_ = true;
    }
    return LineStep::next_line;
}

// 20. Duplicates: a line that repeats the last one kept (on the chosen
// words with negative -y values) is passed over.
bool Pipeline::repeats_previous(std::string_view line) {
    const RunSettings& s = settings_;
    if (!s.duplicate_words.empty() && same_words(s.duplicate_words, previous_line_, line) == 0) return true;
    if (previous_line_ && *previous_line_ == line) return true;
    // A line the stages changed lives in line_, which the next line
    // overwrites: it is copied. The caller's line stays until its reader
    // says otherwise.
    if (owned_) {
        previous_copy_.assign(line.data(), line.size());
        previous_line_ = previous_copy_;
    } else {
        previous_line_ = line;
    }
    return false;
}

void Pipeline::lines_will_move() {
    if (!previous_line_ || previous_line_->data() == previous_copy_.data()) return;
    previous_copy_.assign(previous_line_->data(), previous_line_->size());
    previous_line_ = previous_copy_;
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
