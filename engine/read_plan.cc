// The read-path choice: one whitelist, the LinePath field of each option's
// table entry, so that a letter added later is slow but never wrong here.
#include "engine/read_plan.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/exit_code.h"
#include "engine/settings.h"
#include "options/multi_search.h"
#include "options/utf8.h"
#include "options/utf8_multi_search.h"

namespace vx {

namespace {

// What one option node does to lines: its letter's entry, refined by the
// two letters whose values differ. -t3 reverses lines before the grip;
// -X1 only quiets the warnings at the end.
LinePath path_of(const ListNode& n) {
    const OptionEntry* e = option_entry(n.key);
    if (!e) return LinePath::every_line;
    if (n.key == 't') return n.value16() >= 0 && n.value16() <= 2 ? LinePath::byte_map : LinePath::every_line;
    if (n.key == 'X' && n.value16() == 1) return LinePath::untouched;
    return e->path;
}

// Whether every pair walked in step replaces one byte by one byte: no word
// mode, no pair bound to the line's start, and no -j9 (that replaces on
// gripped lines only). The -x selector is an option that looks at lines,
// so the "unchanged" event is never asked for on a block path.
// With UTF-8 letters a pair that ignores case maps bytes only when its
// search byte folds as one byte.
bool pairs_map_bytes(const List& search, const List& replace, bool folded_letters) {
    auto r = replace.begin();
    for (auto s = search.begin(); s != search.end() && r != replace.end(); ++s, ++r) {
        if (s->text.size() != 1 || r->text.size() != 1) return false;
        if (folded_letters && !folds_as_one_byte(s->text[0])) return false;
    }
    return true;
}

bool replacements_map_bytes(const RunSettings& s) {
    const bool utf8 = s.letters == Letters::utf8;
    return (s.case_pairs || s.nocase_pairs) && s.word_mode == 0 && s.case_at_start.empty() && s.nocase_at_start.empty() && !s.grip_marking &&
           pairs_map_bytes(s.case_search, s.case_replace, false) && pairs_map_bytes(s.nocase_search, s.nocase_replace, utf8);
}

// Whether every byte of the pairs walked in step is ASCII: then the byte
// map of the pairs makes no letter of several bytes and breaks none.
bool pairs_are_ascii(const List& search, const List& replace) {
    auto r = replace.begin();
    for (auto s = search.begin(); s != search.end() && r != replace.end(); ++s, ++r) {
        if (!is_ascii(s->text) || !is_ascii(r->text)) return false;
    }
    return true;
}

bool is_replacement(char key) { return key == 'q' || key == 'r' || key == 'Q' || key == 'R'; }

bool rewrites(const ListNode& n) {
    const OptionEntry* e = option_entry(n.key);
    return !e || e->rewrites;
}

// A string that holds a line feed before its last byte spans lines in a
// block but never occurs in a line: the whole-block paths leave it to the
// pipeline.
bool stays_in_a_line(const Text& t) {
    const std::size_t feed = std::string_view(t).find('\n');
    return !t.empty() && (feed == std::string_view::npos || feed + 1 == t.size());
}

bool all_stay_in_a_line(const List& strings) {
    return std::all_of(strings.begin(), strings.end(), [](const ListNode& n) { return stays_in_a_line(n.text); });
}

// Whether the strings of a block path can be searched there: one string
// as it always was, several in one pass by the multi-string search. That
// search folds case byte by byte (a-z and A-Z) and bounds the set's size:
// a run whose strings or case rules it does not serve refuses here, and
// reads line by line. With UTF-8 letters its folding serves strings whose
// every letter folds as one byte; others that ignore case take the one
// that compares letters.
bool block_searchable(const List& strings, bool fold, Letters letters) {
    if (strings.size() == 1) return true;
    std::vector<std::string_view> views;
    views.reserve(strings.size());
    for (const ListNode& n : strings) views.emplace_back(n.text);
    if (fold && letters == Letters::utf8 && !FoldedMultiSearch::folds_as_bytes(views)) {
        return FoldedMultiSearch::accepts(views);
    }
    return MultiSearch::accepts(views, fold);
}

// The block search holds when a line without a grip string is dropped by
// the grip and leaves no trace: literals in mode 1 or 3, none empty, no
// option that looks at every line but the grip itself, grips that select
// (no -j9, no -( -)), no number counted by input lines (-# given an even
// number of times), and no event for the dropped line (selectors 21 and
// 0). With several strings a line holding one of them goes on, and -J1
// (every string must occur) is the pipeline's to apply.
bool block_search_holds(const RunSettings& s, bool only_grip_looks) {
    const bool literals = !s.grips.empty() && (s.grip_mode == 1 || s.grip_mode == 3) &&
                          std::none_of(s.grips.begin(), s.grips.end(), [](const ListNode& n) { return n.text.empty(); }) &&
                          block_searchable(s.grips, s.grip_mode == 3, s.letters);
    return literals && only_grip_looks && !s.grip_mark_mode && s.numbering_mode != 2 &&
           !ExitCode(s.selector).selects(Event::grip_drop);
}

// Nothing but the non-grip strings (plain words or -~, with -C for their
// case, without -J) looks at lines: the lines that hold one are dropped
// without a trace, the others go out as they were read.
bool block_drop_holds(const RunSettings& s, LinePath widest_besides_nongrips) {
    return s.grips.empty() && !s.nongrips.empty() && all_stay_in_a_line(s.nongrips) &&
           block_searchable(s.nongrips, s.nocase_nongrips, s.letters) && widest_besides_nongrips == LinePath::untouched &&
           s.name_stream == NameStream::none;
}

}  // namespace

ReadPlan choose_read_plan(const OptionStore& store, const Words& words, std::size_t option_words,
                          const RunSettings& s) {
    // The run's plain words are non-grip strings: they act after the grip.
    LinePath widest = words.size() > option_words + 1 ? LinePath::after_grip : LinePath::untouched;
    bool only_grip_looks = true;  // no option looks at every line, except -g
    // The same over the options but the grip's (-g, -G) and the non-grip
    // strings' (-~, -C), the plain words left out.
    LinePath widest_besides_grip = widest, widest_besides_nongrips = LinePath::untouched;
    ReadPlan plan;
    plan.changes_lines = false;
    plan.replacements_map_bytes = replacements_map_bytes(s);
    for (const List* options : {&store.flag_options, &store.number_options, &store.string_options}) {
        for (const ListNode& n : *options) {
            const LinePath p = plan.replacements_map_bytes && is_replacement(n.key) ? LinePath::byte_map : path_of(n);
            if (p > widest) widest = p;
            if (n.key != 'g' && n.key != 'G' && p > widest_besides_grip) widest_besides_grip = p;
            if (n.key != '~' && n.key != 'C' && p > widest_besides_nongrips) widest_besides_nongrips = p;
            if (p == LinePath::every_line && n.key != 'g') only_grip_looks = false;
            if (rewrites(n)) plan.changes_lines = true;
        }
    }
    // Headers of name-report modes 3 to 6 follow the lines written, which
    // the block paths do not count.
    const bool lines_counted_for_names = s.name_report_mode >= 3 && s.name_report_mode <= 6;
    if (widest == LinePath::untouched && !lines_counted_for_names) plan.mode = ReadMode::blocks;
    else if (widest == LinePath::byte_map && !lines_counted_for_names) plan.mode = ReadMode::byte_map;
    else if (block_search_holds(s, only_grip_looks)) plan.mode = ReadMode::block_search;
    else if (!lines_counted_for_names && block_drop_holds(s, widest_besides_nongrips)) plan.mode = ReadMode::block_drop;
    else plan.mode = ReadMode::lines;
    // With UTF-8 letters, a case change on top of the byte map holds when
    // the pairs keep to ASCII; the letters of other bytes are then changed
    // block by block.
    if (plan.mode == ReadMode::byte_map && s.letters == Letters::utf8 && (s.upper_case || s.lower_case)) {
        if (pairs_are_ascii(s.case_search, s.case_replace) && pairs_are_ascii(s.nocase_search, s.nocase_replace)) {
            plan.case_by_letters = true;
        } else {
            plan.mode = ReadMode::lines;
        }
    }
    plan.kept_lines_as_read = plan.mode == ReadMode::block_search && widest_besides_grip == LinePath::untouched &&
                              s.name_stream == NameStream::none && all_stay_in_a_line(s.grips);
    return plan;
}

ByteMap byte_map_of(const RunSettings& s, bool with_case) {
    ByteMap map;
    auto add_pairs = [&map](const List& search, const List& replace, bool fold) {
        auto r = replace.begin();
        for (auto it = search.begin(); it != search.end() && r != replace.end(); ++it, ++r) {
            if (fold) map.then_replace_folded(it->text[0], r->text[0]);
            else map.then_replace(it->text[0], r->text[0]);
        }
    };
    if (s.case_pairs) add_pairs(s.case_search, s.case_replace, false);
    if (s.nocase_pairs) add_pairs(s.nocase_search, s.nocase_replace, true);
    if (with_case) {
        if (s.tabs_to_blanks) map.then_tabs_to_blanks();
        if (s.upper_case) map.then_fold(true);
        else if (s.lower_case) map.then_fold(false);
    }
    return map;
}

}  // namespace vx
