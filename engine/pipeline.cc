// The line pipeline: every line passes the stages in their fixed order;
// each may change it, pass it over, end the input or end the run.
#include "files/line_reader.h"
#include "engine/run_state.h"
#include "options/bytes.h"
#include "options/range_list.h"
#include "text/format_line.h"
#include "text/mask.h"
#include "text/positions.h"
#include "text/replace.h"
#include "text/transforms.h"

namespace vx {

namespace {

bool both_given(const List& a, const List& b) { return !a.empty() && !b.empty(); }

const List* list_or_null(const List& l) { return l.empty() ? nullptr : &l; }

}  // namespace

// What is prepared once per run instead of once per line: the grip
// patterns, the mask marks, whether any stage changes lines at all.
void Run::prepare_pipeline() {
    const RunSettings& s = settings_;
    state_.marker_cursor = s.markers.cbegin();
    state_.after_grip = s.after_grip;
    if (!s.grips.empty()) grips_.emplace(s.grips, s.grip_mode, s.all_grips);
    if (s.mask_stage) {
        pre_marks_ = marks_from_codes(list_or_null(s.pre_mark_codes));
        post_marks_ = marks_from_codes(list_or_null(s.post_mark_codes));
    }
    changes_lines_ = s.reverse_lines || !s.letter_gaps.empty() || !s.word_gaps.empty() ||
                     both_given(s.case_search, s.case_replace) || both_given(s.nocase_search, s.nocase_replace) ||
                     s.mask_stage || s.tabs_to_blanks || s.trim_mode != -1 || s.join_lines || s.absorb_blanks ||
                     s.upper_case || s.lower_case || s.each_char_text.has_value();

    // The block search is sound only when a line without the grip string
    // is dropped by the grip stage and nothing before or for it leaves a
    // trace: no marker, range, side line, cut before the grip, window after
    // it, counted input number, or event for the drop.
    const bool one_literal = s.grips.size() == 1 && !s.grips.front().text.empty() &&
                             (s.grip_mode == 1 || s.grip_mode == 3);
    prefilter_ = one_literal && !s.grip_mark_mode && s.after_grip == 0 && s.markers.empty() &&
                 s.input_range.empty() && s.left_side_files.empty() && s.right_side_files.empty() &&
                 !s.reverse_lines && s.letter_gaps.empty() && s.word_gaps.empty() && !s.delimiter_stage &&
                 s.numbering_mode != 2 && !state_.exit_code.selects(Event::grip_drop);
    if (prefilter_) {
        prefilter_text_ = s.grips.front().text;
        prefilter_fold_ = s.grip_mode == 3;
    }

    format_.prefixes = list_or_null(s.line_prefixes);
    format_.suffixes = list_or_null(s.line_suffixes);
    format_.width = s.width;
    format_.protect_words = s.protect_words;
    format_.pad_mode = s.pad_mode;
    format_.numbering_mode = s.numbering_mode;
}

// The line as a text of the run's own that stages may change in place;
// a line that already is that text (or a piece of it) stays where it is.
std::string_view Run::own_line(std::string_view line) {
    const char* base = line_.data();
    if (line.data() >= base && line.data() <= base + line_.size()) {
        const std::size_t offset = static_cast<std::size_t>(line.data() - base);
        line_.resize(offset + line.size());
        line_.erase(0, offset);
    } else {
        line_.assign(line.data(), line.size());
    }
    return line_;
}

// The line belongs to the caller and stays valid for this call; a stage
// that changes it works on the run's own copy (line_).
LineStep Run::process_line(std::string_view line, bool colon_line) {
    const RunSettings& s = settings_;
    ExitCode& code = state_.exit_code;

    // 1. Count: a line whose first byte is not NUL (an empty -: line is not counted).
    if (!line.empty()) {
        count_up(state_.lines_in);
        count_up(state_.lines_in_file);
    }

    // 2. The input range (-i/-I), by the full line number: beyond its end
    // the input ends, and the run too when input is counted over the run;
    // outside it the line is passed over.
    if (!s.input_range.empty()) {
        const std::int32_t number = s.count_input_per_file ? state_.lines_in_file : state_.lines_in;
        const RangeTest r = range_test(s.input_range, number);
        if (r == range_beyond) {
            if (!s.count_input_per_file) state_.stop_run = true;
            return LineStep::end_input;
        }
        if (r == range_outside) return LineStep::next_line;
    }

    // 3. The line has passed the input range.
    state_.line_taken = true;

    // 4. The toggle markers switch input on and off.
    if (!s.markers.empty()) {
        const int r = toggle_match(line, state_.marker_cursor, s.markers.cend(), 'P', state_.input_switch,
                                   s.toggle_mode, marker_wrap(s));
        if (r != toggle_none) code.note_event(Event::marker);
        if (r == toggle_other) return LineStep::next_line;
        if (r == toggle_none && !state_.input_switch) return LineStep::next_line;
    }

    // 5. -t3 reverses the line before anything is cut from it.
    state_.close_after = false;
    std::string_view cur = line;
    if (changes_lines_) cur = own_line(cur);
    if (s.reverse_lines) reverse_line(line_);

    // 6. and 7. Letter and word gaps.
    if (!s.letter_gaps.empty() && remove_gaps(line_, s.letter_gaps) != 0) code.note_event(Event::letter_gaps);
    if (!s.word_gaps.empty() && remove_word_gaps(line_, s.word_gaps) != 0) code.note_event(Event::word_gaps);
    if (changes_lines_) cur = line_;

    // 8. The piece between delimiters; a line without one is passed over.
    if (s.delimiter_stage) {
        std::optional<Piece> piece = find_between_pairs(cur, s.left_delimiters, s.right_delimiters,
                                                        s.nocase_delimiters, s.delimiters_from_end, s.keep_delimiters);
        if (!piece) return LineStep::next_line;
        code.note_event(Event::delimiters);
        cur = cur.substr(piece->start, piece->length);
        if (changes_lines_) cur = own_line(cur);
    }

    // 9. Grips select lines, or with -( -) -j9 mark them.
    bool gripped = false;
    if (grips_) {
        gripped = grips_->match(cur) != 0;
        if (s.grip_mark_mode) {
            if (gripped) {
                write_texts(*output_, s.grip_openers, 0, 0);
                state_.close_after = true;
                code.note_event(Event::gripped);
            }
        } else if (gripped) {
            code.note_event(Event::gripped);
            state_.after_grip = 0;
        } else if (state_.after_grip < s.after_grip) {
            ++state_.after_grip;
        } else {
            code.note_event(Event::grip_drop);
            return LineStep::next_line;
        }
    }

    if (changes_lines_) {
        // 10. Replacements, on gripped lines only under -j9: the -q/-r
        // pairs, then the -Q/-R pairs on their result. A pass that leaves
        // the line as it was is an event.
        if (gripped || !s.grip_marking) {
            if (both_given(s.case_search, s.case_replace) &&
                !apply_replacements_in_place(line_, s.case_search, s.case_replace, false, s.word_mode,
                                             list_or_null(s.case_at_start))) {
                code.note_event(Event::unchanged);
            }
            if (both_given(s.nocase_search, s.nocase_replace) &&
                !apply_replacements_in_place(line_, s.nocase_search, s.nocase_replace, true, s.word_mode,
                                             list_or_null(s.nocase_at_start))) {
                code.note_event(Event::unchanged);
            }
        }

        // 11. Masks keep only their matches.
        if (s.mask_stage) {
            const int r = mask_filter(line_, s.masks, pre_marks_, post_marks_, s.nocase_masks);
            if (r == mask_unchanged || r == mask_changed) code.note_event(Event::mask);
        }

        // 12. to 17. Tabs, trimming, joining, blank runs, case, -A.
        if (s.tabs_to_blanks && tabs_to_blanks(line_)) code.note_event(Event::tab);
        if (s.trim_mode != -1 && trim_blanks(line_, s.trim_mode) != 0) code.note_event(Event::trimmed);
        if (s.join_lines) {
            for (char& c : line_) {
                if (c == '\n') {
                    c = ' ';
                    code.note_event(Event::joined);
                }
            }
        }
        if (s.absorb_blanks) {
            absorb_blanks(line_);
            code.note_event(Event::absorbed);
        }
        if (s.upper_case) case_fold(line_, true);
        else if (s.lower_case) case_fold(line_, false);
        if (s.each_char_text) {
            affix_each_char(line_, *s.each_char_text);
            code.note_event(Event::each_char);
        }
        cur = line_;
    }

    // 18. Non-grip strings: the -~ strings and the plain words. One that
    // occurs drops the line; with -J2 all of them must occur.
    bool drop = false;
    if (!s.nongrips.empty()) {
        for (auto it = s.nongrips.begin(); it != s.nongrips.end(); ++it) {
            const bool contained = find_end(cur, it->text, s.nocase_nongrips) != 0;
            if (!s.all_nongrips) {
                if (contained) {
                    drop = true;
                    break;
                }
            } else if (!contained) {
                break;
            } else if (std::next(it) == s.nongrips.end()) {
                drop = true;
            }
        }
    }

    // 19. Environment editing takes every line instead of the output; it
    // attaches here.
    if (s.environment_editing) return LineStep::next_line;

    // 20. Duplicates: a line that repeats the last one kept (on the chosen
    // words with negative -y values) is passed over.
    if (s.drop_duplicates) {
        if (!s.duplicate_words.empty() &&
            same_words(s.duplicate_words, state_.previous_line ? std::optional<std::string_view>(*state_.previous_line)
                                                               : std::nullopt,
                       cur) == 0) {
            return LineStep::next_line;
        }
        if (state_.previous_line && std::string_view(*state_.previous_line) == cur) return LineStep::next_line;
        if (state_.previous_line) state_.previous_line->assign(cur.data(), cur.size());
        else state_.previous_line.emplace(cur);
    }

    // 21. The drop decided by the non-grip strings.
    if (drop) {
        code.note_event(Event::nongrip_drop);
        return LineStep::next_line;
    }

    // 22. The output stage.
    return output_line(cur, colon_line);
}

}  // namespace vx
