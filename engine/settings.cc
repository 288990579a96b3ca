// Run settings from the option store, taken in their fixed order.
#include "engine/settings.h"

#include "base/bytes.h"
#include "files/line_reader.h"
#include "options/range_list.h"
#include "options/readers.h"
#include "options/shorthand.h"

namespace vx {

namespace {

bool has_value(const List& nodes, std::int16_t v) { return list_has_value(nodes, v) != 0; }

// The -j modes other than the width: word modes, -j9 and the key reader.
void take_j_modes(const List& number_options, RunSettings& s) {
    const List j = filter_letter(number_options, 'j');
    if (has_value(j, 8)) s.rewriting.word_mode = 3;
    else if (has_value(j, 7)) s.rewriting.word_mode = 2;
    else if (has_value(j, 6)) s.rewriting.word_mode = 1;
    s.selection.grip_marking = has_value(j, 9);
    KeyModes& k = s.key_modes;
    k.fold_case = has_value(j, 20);
    k.echo = !has_value(j, 21);
    k.escape_ends = !has_value(j, 22);
    k.beep = !has_value(j, 23);
    k.char_code = has_value(j, 24);
    k.clear_buffer = has_value(j, 25);
    k.loop = !has_value(j, 26);
    k.wait = !has_value(j, 27);
    k.extended_keys = has_value(j, 28);
}

void upper_case_texts(List& list) {
    for (ListNode& n : list) case_fold(n.text, true);
}

// -X: the message switches, the name-report mode and its stream.
void take_message_switches(const List& number_options, bool patterns_given, RunSettings& s) {
    const List x = filter_letter(number_options, 'X');
    const bool x0 = has_value(x, 0);
    s.quiet_end = x0 || has_value(x, 1);
    s.reports.mode = 0;
    if (x0) s.reports.mode = 2;
    for (std::int16_t mode = 6; mode >= 2; --mode) {
        if (has_value(x, mode) && (s.reports.mode == 0 || mode < s.reports.mode)) s.reports.mode = mode;
    }
    if (s.reports.mode == 0 && patterns_given) s.reports.mode = 5;
    switch (s.reports.mode) {
        case 3:
        case 5: s.reports.stream = NameStream::standard_error; break;
        case 4:
        case 6: s.reports.stream = NameStream::output; break;
        default: s.reports.stream = NameStream::none; break;
    }
    s.reports.list_all_inputs = s.reports.mode == 5 || s.reports.mode == 6;
    get_value_switches(x, {{7, &s.reports.matched},
                           {8, &s.reports.bare},
                           {9, &s.reports.unopened},
                           {10, &s.reports.opened},
                           {11, &s.reports.scan_lines},
                           {99, &s.memory_report}});
}

// -&: the k-th occurrence sets the k-th field; after the twelfth, nothing.
void take_console_actions(const List& number_options, RunSettings& s) {
    std::int16_t* const fields[] = {
        &s.console.timeout,      &s.console.beep,         &s.console.flash,        &s.console.default_key,
        &s.console.break_code,   &s.console.column,       &s.console.row,          &s.console.clear_line,
        &s.console.delete_lines, &s.console.insert_lines, &s.console.clear_screen, &s.console.screen_mode,
    };
    const List amp = filter_letter(number_options, '&');
    std::int16_t k = 0;
    for (const ListNode& n : amp) {
        if (k == 12) break;
        *fields[k++] = n.value16();
    }
    s.console_values = k;
    s.break_code_given = k >= 5;
}

// -z/-Z: one note per -Z value; the -z value at the same position is its
// frequency, none a rest. Extra -z values are ignored.
void take_sounds(const List& number_options, RunSettings& s) {
    const List frequencies = filter_letter(number_options, 'z');
    const List durations = filter_letter(number_options, 'Z');
    auto f = frequencies.begin();
    for (const ListNode& d : durations) {
        const std::int16_t frequency = f != frequencies.end() ? f->value16() : 0;
        if (f != frequencies.end()) ++f;
        s.sounds.push_back(make_note(frequency, d.value16()));
    }
}

// -+2: the end of the marker list cycles when the last two markers are
// not both empty; a single non-empty marker alternates with a copy.
void make_markers_cyclic(RunSettings& s) {
    if (!s.selection.cyclic_markers) return;
    List& m = s.selection.markers;
    if (m.size() > 1) {
        const ListNode& last = m.back();
        const ListNode& before = *std::prev(m.end(), 2);
        s.selection.marker_list_cycles = !last.text.empty() || !before.text.empty();
    } else if (m.size() == 1 && !m.front().text.empty()) {
        ListNode copy = m.front();
        m.push_back(std::move(copy));
        s.selection.marker_list_cycles = true;
    }
}

// The switches, the -j modes and the letters of which the first value counts.
void take_switches_and_first_values(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // The width of -j was taken before the view.
    get_flags(store.flag_options, {{'V', &s.output.affixes_to_error}, {'a', &s.rewriting.absorb_blanks}});
    take_j_modes(numbers, s);

    // The first values (-N is the largest value, taken with -c).
    get_numbers(numbers, {{'w', &s.format.width, -1},
                          {'M', &s.selection.toggle_mode, 1},
                          {'G', &s.selection.grip_mode, 1},
                          {'!', &s.selection.after_grip, 0}});
    s.selector = first_value(numbers, 'x');
}

// The string lists in their reading order, and the run's plain words.
void take_string_lists(const OptionStore& store, const Words& words, std::size_t option_words, RunSettings& s) {
    // -A is read between -` and -[ and joined.
    List each_char_texts, name_search, name_replace, name_parts;
    get_lists(store.string_options, {{'B', &s.output.run_prefixes},
                                     {'E', &s.output.run_suffixes},
                                     {'b', &s.format.prefixes},
                                     {'e', &s.format.suffixes},
                                     {':', &s.colon_lines},
                                     {'f', &s.input_names},
                                     {'g', &s.selection.grips},
                                     {'m', &s.cutting.masks},
                                     {'q', &s.rewriting.case_search},
                                     {'r', &s.rewriting.case_replace},
                                     {'Q', &s.rewriting.nocase_search},
                                     {'R', &s.rewriting.nocase_replace},
                                     {'d', &s.cutting.left_delimiters},
                                     {'D', &s.cutting.right_delimiters},
                                     {'u', &s.left_side_files},
                                     {'U', &s.right_side_files},
                                     {'^', &s.output_names},
                                     {'~', &s.selection.nongrips},
                                     {'F', &s.patterns},
                                     {'*', &s.include_masks},
                                     {'`', &s.exclude_masks},
                                     {'A', &each_char_texts},
                                     {'[', &name_search},
                                     {']', &name_replace},
                                     {'}', &name_parts},
                                     {'(', &s.output.grip_openers},
                                     {')', &s.output.grip_closers}});
    s.rewriting.each_char_text = join_texts(each_char_texts);
    each_char_texts.clear();

    // Masks and name search texts are compared with the upper-cased name;
    // the -] and -} texts go into output names as written.
    upper_case_texts(s.include_masks);
    upper_case_texts(s.exclude_masks);
    upper_case_texts(name_search);
    // Filewise output is on when the largest -{ value is 0 or more.
    if (const List brace = filter_letter(store.number_options, '{'); !brace.empty() && list_extreme(brace, true) >= 0) {
        s.filewise.emplace();
        s.filewise->name_search = std::move(name_search);
        s.filewise->name_replace = std::move(name_replace);
        s.filewise->name_parts = std::move(name_parts);
    }

    // The run's plain words follow the -~ strings.
    for (std::size_t i = option_words + 1; i < words.size(); ++i)
        s.selection.nongrips.push_back(make_node(words[i], '~'));
}

// The //# names, the -F patterns, no width with side files, the -+
// switches and the filewise mode.
void take_files(const OptionStore& store, const List& shorthand_files, RunSettings& s) {
    const List& numbers = store.number_options;
    // //# names, then the input list.
    resolve_shorthand(s.input_names, shorthand_files);
    resolve_shorthand(s.output_names, shorthand_files);
    resolve_shorthand(s.left_side_files, shorthand_files);
    resolve_shorthand(s.right_side_files, shorthand_files);
    // -F: the -F// path lists are split at ';'; an -F// that names nothing
    // is still given. The run's set-up finds the files they match.
    s.patterns_given = !s.patterns.empty();
    expand_path_lists(s.patterns, ';');

    // No wrapping with side files.
    if (!s.left_side_files.empty() || !s.right_side_files.empty()) s.format.width = -1;

    get_value_switches(
        filter_letter(numbers, '+'),
        {{0, &s.descend}, {1, &s.append_output}, {2, &s.selection.cyclic_markers}, {3, &s.side_files_restart}});

    // -{: the largest value is the mode, the smallest the strip count;
    // -X12 quiets the renames, -X13 allows the modes without questions.
    if (s.filewise) {
        FilewiseSettings& f = *s.filewise;
        const List brace = filter_letter(numbers, '{');
        const List x = filter_letter(numbers, 'X');
        f.mode = list_extreme(brace, true);
        f.strip_count = list_extreme(brace, false);
        if (f.mode > 2 && !has_value(x, 13)) f.mode = (f.mode % 2 == 0) ? 2 : 1;
        f.append = s.append_output;
        f.quiet_rename = has_value(x, 12);
    }
}

// -. and -n.
void take_exit_and_delimiter_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    {
        const List dot = filter_letter(numbers, '.');
        s.forced_exit_given = !dot.empty();
        s.forced_exit = sum_values(dot);
    }

    get_value_switches(filter_letter(numbers, 'n'),
                       {{1, &s.cutting.keep_delimiters}, {0, &s.cutting.delimiters_from_end}});
}

// The value switches of the stages: -y, -Y, -W, -J, -t, -T.
void take_stage_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // -y: y0 gives way to y1; a value below 0 compares lines from a word.
    {
        List y = filter_letter(numbers, 'y');
        get_value_switches(y, {{0, &s.output.drop_blank_after_blank},
                               {1, &s.output.drop_blank_lines},
                               {2, &s.selection.drop_duplicates}});
        if (s.output.drop_blank_after_blank && s.output.drop_blank_lines) s.output.drop_blank_after_blank = false;
        if (!y.empty() && list_extreme(y, false) < 0) {
            s.selection.drop_duplicates = true;
            s.selection.duplicate_words = std::move(y);
        }
    }

    get_value_switches(filter_letter(numbers, 'Y'), {{0, &s.rewriting.paragraphs}, {1, &s.rewriting.join_lines}});

    {
        bool w0 = false, w1 = false, w2 = false, w3 = false;
        get_value_switches(filter_letter(numbers, 'W'), {{0, &w0}, {3, &w3}, {1, &w1}, {2, &w2}});
        s.format.protect_words = w1 || w0;
        s.format.pad_mode = w3 ? 2 : ((w2 || w0) ? 1 : 0);
    }

    {
        bool j0 = false;
        get_value_switches(filter_letter(numbers, 'J'),
                           {{0, &j0}, {1, &s.selection.all_grips}, {2, &s.selection.all_nongrips}});
        if (j0) s.selection.all_grips = s.selection.all_nongrips = true;
    }

    get_value_switches(filter_letter(numbers, 't'), {{0, &s.rewriting.tabs_to_blanks},
                                                     {1, &s.rewriting.upper_case},
                                                     {3, &s.cutting.reverse_lines},
                                                     {2, &s.rewriting.lower_case}});
    if (s.rewriting.upper_case) s.rewriting.lower_case = false;

    {
        bool t0 = false, t1 = false, t2 = false;
        get_value_switches(filter_letter(numbers, 'T'), {{0, &t0}, {1, &t1}, {2, &t2}});
        if (t0 || (t1 && t2)) s.rewriting.trim = trim_both;
        else if (t1) s.rewriting.trim = trim_leading;
        else if (t2) s.rewriting.trim = trim_trailing;
    }
}

// -c, the per-input counting, -N, the message switches, the mask marks, -#.
void take_run_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    {
        const List c = filter_letter(numbers, 'c');
        if (has_value(c, 2)) s.path_mode = PathMode::path;
        else if (has_value(c, 1)) s.path_mode = PathMode::directory;
        else if (has_value(c, 0)) s.path_mode = PathMode::lines_only;
    }

    s.selection.count_input_per_file = any_negative_value(filter_letters(numbers, "iI"));
    s.output.count_per_input = any_negative_value(filter_letters(numbers, "oO"));

    // -N: the largest value, and per-input counting when any is negative.
    {
        const List n = filter_letter(numbers, 'N');
        if (!n.empty()) s.output.limit = list_extreme(n, true);
        s.output.limit_per_input = any_negative_value(n);
    }

    take_message_switches(numbers, s.patterns_given, s);

    s.cutting.pre_mark_codes = filter_letter(numbers, 'k');
    s.cutting.post_mark_codes = filter_letter(numbers, 'K');

    {
        const List hash = filter_letter(numbers, '#');
        s.format.numbering_base = sum_values(hash);
        s.format.numbering_mode = hash.empty() ? 0 : (hash.size() % 2 == 1 ? 1 : 2);
    }
}

// The key text, the -& values, -= and the notes.
void take_console_settings(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    {
        List key_texts = filter_letter(store.string_options, '$');
        s.key_requested = !key_texts.empty();
        if (std::optional<Text> key = join_texts(key_texts)) s.key_text = std::move(*key);
    }
    take_console_actions(numbers, s);
    {
        const List eq = filter_letter(numbers, '=');
        s.environment_editing = !eq.empty();
        s.environment_check = !has_value(eq, 1);
    }
    take_sounds(numbers, s);
}

// The range lists, the markers, the at-start lists, -C, and the settings
// that follow from several letters together.
void take_ranges_and_derived(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    s.cutting.letter_gaps = range_list(numbers, 'l', 'L', true);
    s.cutting.word_gaps = range_list(numbers, 's', 'S', true);
    s.selection.input_range = range_list(numbers, 'i', 'I', false);
    s.output.range = range_list(numbers, 'o', 'O', false);

    s.selection.markers = filter_letters(store.string_options, "pP");
    make_markers_cyclic(s);

    s.rewriting.case_at_start = filter_letter_map(numbers, 'j', 1, 2);
    s.rewriting.nocase_at_start = filter_letter_map(numbers, 'j', 3, 4);

    {
        bool c0 = false;
        get_value_switches(filter_letter(numbers, 'C'), {{0, &c0},
                                                         {1, &s.selection.nocase_nongrips},
                                                         {2, &s.cutting.nocase_delimiters},
                                                         {3, &s.cutting.nocase_masks}});
        if (c0) s.selection.nocase_nongrips = s.cutting.nocase_delimiters = s.cutting.nocase_masks = true;
    }

    // -Y0 is paragraph mode: lines joined, blank runs reduced to one.
    if (s.rewriting.paragraphs) {
        s.rewriting.join_lines = true;
        s.output.drop_blank_after_blank = true;
        s.output.drop_blank_lines = false;
    }

    s.cutting.delimiter_stage = !s.cutting.left_delimiters.empty() || !s.cutting.right_delimiters.empty();
    s.rewriting.case_pairs = !s.rewriting.case_search.empty() && !s.rewriting.case_replace.empty();
    s.rewriting.nocase_pairs = !s.rewriting.nocase_search.empty() && !s.rewriting.nocase_replace.empty();
    s.cutting.mask_stage = !s.cutting.masks.empty();
    s.selection.grip_mark_mode =
        !s.output.grip_openers.empty() || !s.output.grip_closers.empty() || s.selection.grip_marking;
}

}  // namespace

std::optional<List::const_iterator> marker_wrap(const Selection& s) {
    if (!s.marker_list_cycles || s.markers.size() < 2) return std::nullopt;
    return std::prev(s.markers.cend(), 2);
}

std::optional<std::int16_t> line_width_of(const List& number_options) {
    List j = filter_letter(number_options, 'j');
    const std::int16_t smallest = list_extreme(j, false);
    if (smallest < 0) return static_cast<std::int16_t>(-smallest);
    for (std::int16_t k = 19; k >= 10; --k) {
        if (list_has_value(j, k)) return static_cast<std::int16_t>(2978 * (k - 9));
    }
    return std::nullopt;
}

bool view_requested(const OptionStore& store) {
    bool view = false;
    get_flags(store.flag_options, {{'v', &view}});
    return view;
}

RunSettings take_settings(const OptionStore& store, const Words& words, std::size_t option_words,
                          const List& shorthand_files, Letters letters) {
    RunSettings s;
    s.selection.letters = s.cutting.letters = s.rewriting.letters = s.format.letters = letters;
    take_switches_and_first_values(store, s);
    take_string_lists(store, words, option_words, s);
    take_files(store, shorthand_files, s);
    take_exit_and_delimiter_switches(store, s);
    take_stage_switches(store, s);
    take_run_switches(store, s);
    take_console_settings(store, s);
    take_ranges_and_derived(store, s);
    s.read_plan = choose_read_plan(store, words, option_words, s);
    return s;
}

}  // namespace vx
