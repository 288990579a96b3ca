// The read-path choice: one whitelist, the LinePath field of each option's
// table entry, so that a letter added later is slow but never wrong here;
// whether the inputs are apart, from the InputTie field of each; and the
// loops of each path.
#include "engine/read_plan.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/multi_search.h"
#include "base/search.h"
#include "base/utf8.h"
#include "base/utf8_multi_search.h"
#include "base/utf8_search.h"
#include "engine/exit_code.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/settings.h"
#include "files/line_reader.h"
#include "files/side_files.h"
#include "text/utf8_lines.h"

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

// Whether every pair walked in step has one byte to search and one to put
// in its place. With UTF-8 letters a pair that ignores case maps bytes
// only when its search byte folds as one byte.
bool pairs_map_bytes(const List& search, const List& replace, bool folded_letters) {
    auto r = replace.begin();
    for (auto s = search.begin(); s != search.end() && r != replace.end(); ++s, ++r) {
        if (s->text.size() != 1 || r->text.size() != 1) return false;
        if (folded_letters && !folds_as_one_byte(s->text[0])) return false;
    }
    return true;
}

// Whether the replacements replace one byte by one byte anywhere: every
// pair is one byte for one, with no word mode, no pair bound to the line's
// start, and no -j9 (that replaces on gripped lines only). The -x selector
// is an option that looks at lines, so the "unchanged" event is never
// asked for on a block path.
bool replacements_map_bytes(const Rewriting& r, bool grip_marking) {
    const bool utf8 = r.letters == Letters::utf8;
    return (r.case_pairs || r.nocase_pairs) && r.word_mode == 0 && r.case_at_start.empty() &&
           r.nocase_at_start.empty() && !grip_marking && pairs_map_bytes(r.case_search, r.case_replace, false) &&
           pairs_map_bytes(r.nocase_search, r.nocase_replace, utf8);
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
    const Selection& sel = s.selection;
    const bool literals =
        !sel.grips.empty() && (sel.grip_mode == 1 || sel.grip_mode == 3) &&
        std::none_of(sel.grips.begin(), sel.grips.end(), [](const ListNode& n) { return n.text.empty(); }) &&
        block_searchable(sel.grips, sel.grip_mode == 3, sel.letters);
    return literals && only_grip_looks && !sel.grip_mark_mode && s.format.numbering_mode != 2 &&
           !ExitCode(s.selector).selects(Event::grip_drop);
}

// Nothing but the non-grip strings (plain words or -~, with -C for their
// case, without -J) looks at lines: the lines that hold one are dropped
// without a trace, the others go out as they were read.
bool block_drop_holds(const RunSettings& s, LinePath widest_besides_nongrips) {
    const Selection& sel = s.selection;
    return sel.grips.empty() && !sel.nongrips.empty() && all_stay_in_a_line(sel.nongrips) &&
           block_searchable(sel.nongrips, sel.nocase_nongrips, sel.letters) &&
           widest_besides_nongrips == LinePath::untouched && s.reports.stream == NameStream::none;
}

}  // namespace

namespace {

// Whether an option counted over the run counts per input in this run: the
// input range of -i/-I, the output range of -o/-O, the limit of -N, and the
// number of -#, which counts the lines written (restarting per input with
// -N counted per input) or, given an even number of times, the lines read
// (restarting with -i/-I counted per input).
bool counts_per_input(char letter, const RunSettings& s) {
    switch (letter) {
        case 'i':
        case 'I': return s.selection.count_input_per_file;
        case 'o':
        case 'O': return s.output.count_per_input;
        case 'N': return s.output.limit_per_input;
        case '#': return s.format.numbering_mode == 2 ? s.selection.count_input_per_file : s.output.limit_per_input;
        default: return false;
    }
}

}  // namespace

char input_tie(const OptionStore& store, const RunSettings& s) {
    if (s.filewise && s.output.affixes_to_error) return 'V';
    for (const List* options : {&store.flag_options, &store.number_options, &store.string_options}) {
        for (const ListNode& n : *options) {
            const OptionEntry* e = option_entry(n.key);
            if (!e || (e->inputs == InputTie::over_run ? !counts_per_input(n.key, s) : value_ties(*e, n.value16()))) {
                return n.key;
            }
        }
    }
    return 0;
}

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
    plan.replacements_map_bytes = replacements_map_bytes(s.rewriting, s.selection.grip_marking);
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
    const bool lines_counted_for_names = s.reports.mode >= 3 && s.reports.mode <= 6;
    if (widest == LinePath::untouched && !lines_counted_for_names) plan.mode = ReadMode::blocks;
    else if (widest == LinePath::byte_map && !lines_counted_for_names) plan.mode = ReadMode::byte_map;
    else if (block_search_holds(s, only_grip_looks)) plan.mode = ReadMode::block_search;
    else if (!lines_counted_for_names && block_drop_holds(s, widest_besides_nongrips)) plan.mode = ReadMode::block_drop;
    else plan.mode = ReadMode::lines;
    // With UTF-8 letters, a case change on top of the byte map holds when
    // the pairs keep to ASCII; the letters of other bytes are then changed
    // block by block.
    const Rewriting& rw = s.rewriting;
    if (plan.mode == ReadMode::byte_map && rw.letters == Letters::utf8 && (rw.upper_case || rw.lower_case)) {
        if (pairs_are_ascii(rw.case_search, rw.case_replace) && pairs_are_ascii(rw.nocase_search, rw.nocase_replace)) {
            plan.case_by_letters = true;
        } else {
            plan.mode = ReadMode::lines;
        }
    }
    plan.kept_lines_as_read = plan.mode == ReadMode::block_search && widest_besides_grip == LinePath::untouched &&
                              s.reports.stream == NameStream::none && all_stay_in_a_line(s.selection.grips);
    plan.tied_by = input_tie(store, s);
    return plan;
}

ByteMap byte_map_of(const Rewriting& rw, bool with_case) {
    ByteMap map;
    auto add_pairs = [&map](const List& search, const List& replace, bool fold) {
        auto r = replace.begin();
        for (auto it = search.begin(); it != search.end() && r != replace.end(); ++it, ++r) {
            if (fold) map.then_replace_folded(it->text[0], r->text[0]);
            else map.then_replace(it->text[0], r->text[0]);
        }
    };
    if (rw.case_pairs) add_pairs(rw.case_search, rw.case_replace, false);
    if (rw.nocase_pairs) add_pairs(rw.nocase_search, rw.nocase_replace, true);
    if (with_case) {
        if (rw.tabs_to_blanks) map.then_tabs_to_blanks();
        if (rw.upper_case) map.then_fold(true);
        else if (rw.lower_case) map.then_fold(false);
    }
    return map;
}

namespace {

// How each search finds its first hit in what is left of one block.
auto block_finder(const SubstringSearch& search, std::string_view) {
    return [&search](const char* text, std::size_t text_len) { return search.find_in_block(text, text_len); };
}

auto block_finder(const MultiSearch& search, std::string_view) {
    return [&search](const char* text, std::size_t text_len) { return search.find(text, text_len); };
}

// The searches that compare UTF-8 letters search a block of ASCII bytes
// alone as bytes; which kind a block is, is seen once.
auto block_finder(const FoldedSearch& search, std::string_view block) {
    const bool ascii = is_ascii(block);
    return [&search, ascii](const char* text, std::size_t text_len) {
        return ascii ? search.find_ascii_in_block(text, text_len) : search.find_letters(text, text_len).at;
    };
}

auto block_finder(const FoldedMultiSearch& search, std::string_view block) {
    const bool ascii = is_ascii(block);
    return [&search, ascii](const char* text, std::size_t text_len) {
        return ascii ? search.find_ascii(text, text_len) : search.find_letters(text, text_len);
    };
}

}  // namespace

ReadLoop::ReadLoop(const RunSettings& settings, Pipeline& pipeline, OutputStage& output, SideReader& left_side,
                   SideReader& right_side)
    : settings_(settings), pipeline_(pipeline), output_(output), left_side_(left_side), right_side_(right_side) {}

ReadLoop::~ReadLoop() = default;

void ReadLoop::read(LineReader& reader) {
    // While the reader reads, the pipeline hears before lines move: it may
    // keep a view of a line it has passed.
    struct Watch {
        LineReader& reader;
        ~Watch() { reader.set_watcher(nullptr); }
    } watch{reader};
    reader.set_watcher(&pipeline_);
    switch (settings_.read_plan.mode) {
        case ReadMode::blocks:
        case ReadMode::byte_map: copy_blocks(reader); break;
        case ReadMode::block_search:
            search_blocks(reader, settings_.selection.grips, settings_.selection.grip_mode == 3,
                          settings_.read_plan.kept_lines_as_read ? Sorting::write_hit_lines : Sorting::pipe_hit_lines);
            break;
        case ReadMode::block_drop:
            search_blocks(reader, settings_.selection.nongrips, settings_.selection.nocase_nongrips,
                          Sorting::write_other_lines);
            break;
        case ReadMode::lines: read_lines(reader); break;
    }
}

void ReadLoop::read_side_lines() {
    std::string_view left, right;
    if (!left_side_.read_side_line(left, settings_.side_files_restart)) left = {};
    if (!right_side_.read_side_line(right, settings_.side_files_restart)) right = {};
    output_.set_side_texts(left, right);
}

void ReadLoop::read_lines(LineReader& reader) {
    const bool sides = left_side_.has_files() || right_side_.has_files();
    std::string_view line;
    while (!output_.stopped() && reader.next(line)) {
        if (sides) read_side_lines();
        if (pipeline_.process_line(line, false) == LineStep::end_input) return;
    }
}

// The block paths' search: one string by the substring search, several
// in one pass by the multi-string search, which the read plan has found
// able to serve them; when they ignore the case of UTF-8 letters that are
// not all ASCII ones of ASCII cases, by the searches that compare letters.
void ReadLoop::search_blocks(LineReader& reader, const List& strings, bool fold, Sorting sorting) {
    const bool letters = fold && settings_.selection.letters == Letters::utf8;
    if (strings.size() == 1) {
        if (letters) {
            read_lines_sorted(reader, FoldedSearch(strings.front().text), sorting);
        } else {
            if (!single_search_) single_search_.emplace(strings.front().text, fold);
            read_lines_sorted(reader, *single_search_, sorting);
        }
        return;
    }
    if (!multi_search_ && !folded_multi_search_) {
        std::vector<std::string_view> views;
        views.reserve(strings.size());
        for (const ListNode& n : strings) views.emplace_back(n.text);
        if (letters && !FoldedMultiSearch::folds_as_bytes(views)) {
            folded_multi_search_ = std::make_unique<FoldedMultiSearch>(views);
        } else {
            multi_search_ = std::make_unique<MultiSearch>(views, fold);
        }
    }
    if (folded_multi_search_) read_lines_sorted(reader, *folded_multi_search_, sorting);
    else read_lines_sorted(reader, *multi_search_, sorting);
}

// Searches whole blocks for the strings and maps each hit to the line that
// holds it. Under a grip that leaves no trace of the lines it drops, the
// lines without a hit are passed over unseen and those with one are
// written as read (nothing else looks at them) or go through the pipeline;
// under non-grip strings alone it is the other way round. Lines written as
// read go out in runs of neighbouring lines, one write each. A line with a
// hit that is longer than the width (its pieces are lines of their own) or
// runs past the buffered bytes goes through the pipeline, and so does a
// line that fills the buffer without a line feed.
template <class Search>
void ReadLoop::read_lines_sorted(LineReader& reader, const Search& search, Sorting sorting) {
    platform::Stream& out = output_.output();
    const std::size_t width = reader.width();
    const bool keep_hits = sorting != Sorting::write_other_lines;
    std::string_view line;
    while (!output_.stopped()) {
        const std::string_view block = reader.peek();
        if (block.empty()) return;
        const auto find = block_finder(search, block);
        const char* const begin = block.data();
        const char* const end = begin + block.size();
        const char* pos = begin;       // the first line not yet sorted
        const char* done = begin;      // the reader's position
        const char* kept = begin;      // the kept lines not yet written: kept to kept_end
        const char* kept_end = begin;  // (without keep_hits, kept to where sorting stopped)
        bool piecewise = false;        // the line at pos goes through the pipeline
        while (pos < end) {
            const char* hit = find(pos, static_cast<std::size_t>(end - pos));
            if (!hit) break;
            const char* feed = static_cast<const char*>(memrchr(pos, '\n', static_cast<std::size_t>(hit - pos)));
            const char* start = feed ? feed + 1 : pos;
            const char* stop = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
            if (!stop || static_cast<std::size_t>(stop + 1 - start) > width) {
                pos = start;
                piecewise = true;
                break;
            }
            if (sorting == Sorting::pipe_hit_lines) {
                // The lines before it are dropped; the line itself is
                // passed over in the reader too and goes to the pipeline
                // from the reader's buffer, which stays until the next read.
                output_.counts().line_taken = true;
                reader.skip(static_cast<std::size_t>(stop + 1 - done));
                done = stop + 1;
                const std::string_view hit_line(start, static_cast<std::size_t>(stop + 1 - start));
                if (pipeline_.process_line(hit_line, false) == LineStep::end_input || output_.stopped()) return;
            } else if (keep_hits) {
                if (start != kept_end) {
                    out.write(kept, static_cast<std::size_t>(kept_end - kept));
                    kept = start;
                }
                kept_end = stop + 1;
            } else {
                out.write(kept, static_cast<std::size_t>(start - kept));
                kept = stop + 1;
            }
            pos = stop + 1;
        }
        // The lines up to the last line feed are sorted; a partial line
        // after it waits for the next block.
        const char* sorted = pos;
        if (!piecewise && pos < end) {
            const char* last = static_cast<const char*>(memrchr(pos, '\n', static_cast<std::size_t>(end - pos)));
            if (last) sorted = last + 1;
        }
        if (!keep_hits) kept_end = sorted;
        out.write(kept, static_cast<std::size_t>(kept_end - kept));
        if (sorted != done) {
            output_.counts().line_taken = true;
            reader.skip(static_cast<std::size_t>(sorted - done));
        }
        if (piecewise || sorted == begin) {
            if (!reader.next(line)) return;
            if (pipeline_.process_line(line, false) == LineStep::end_input) return;
        }
    }
}

// A run with no stage switched on moves blocks, not lines; one whose only
// stages change bytes one for one (-t0, -t1, -t2, single-byte
// replacements) maps each block first. The reader's buffer is ours to change.
void ReadLoop::copy_blocks(LineReader& reader) {
    platform::Stream& out = output_.output();
    std::span<char> span;
    if (settings_.read_plan.mode == ReadMode::blocks) {
        while (!out.failed() && reader.next_span(span)) out.write(span.data(), span.size());
        return;
    }
    const ByteMap map = byte_map_of(settings_.rewriting, true);
    if (settings_.read_plan.case_by_letters) {
        map_letter_blocks(reader, map);
        return;
    }
    while (!out.failed() && reader.next_span(span)) {
        map.apply(span.data(), span.size());
        out.write(span.data(), span.size());
    }
}

// The byte map changes the ASCII bytes, and the UTF-8 letters of the
// others are put in their case after it. A map that does nothing but the
// case change is left out: the letters' pass changes the ASCII letters too.
void ReadLoop::map_letter_blocks(LineReader& reader, const ByteMap& map) {
    platform::Stream& out = output_.output();
    const Rewriting& rw = settings_.rewriting;
    const bool case_only = !rw.case_pairs && !rw.nocase_pairs && !rw.tabs_to_blanks;
    LetterCaseBlocks letters(rw.upper_case, reader.width(), case_only);
    const LetterCaseBlocks::Write write = [&out](std::string_view bytes) { out.write(bytes); };
    std::span<char> span;
    while (!out.failed() && reader.next_span(span)) {
        if (!case_only) map.apply(span.data(), span.size());
        letters.change(span, write);
    }
    letters.finish(write);
}

}  // namespace vx
