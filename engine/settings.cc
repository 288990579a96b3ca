// Run settings from the option store, taken in their fixed order.
#include "engine/settings.h"

#include <string>

#include "files/line_reader.h"
#include "files/wildcard.h"
#include "options/bytes.h"
#include "options/process_state.h"
#include "options/range_list.h"
#include "options/readers.h"
#include "options/shorthand.h"

namespace vx {

namespace {

bool has_value(const List& nodes, std::int16_t v) { return list_has_value(nodes, v) != 0; }

// The -j modes other than the width: word modes, -j9 and the key reader.
void take_j_modes(const List& number_options, RunSettings& s) {
    const List j = filter_letter(number_options, 'j');
    if (has_value(j, 8)) s.word_mode = 3;
    else if (has_value(j, 7)) s.word_mode = 2;
    else if (has_value(j, 6)) s.word_mode = 1;
    s.grip_marking = has_value(j, 9);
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
    s.name_report_mode = 0;
    if (x0) s.name_report_mode = 2;
    for (std::int16_t mode = 6; mode >= 2; --mode) {
        if (has_value(x, mode) && (s.name_report_mode == 0 || mode < s.name_report_mode)) s.name_report_mode = mode;
    }
    if (s.name_report_mode == 0 && patterns_given) s.name_report_mode = 5;
    switch (s.name_report_mode) {
        case 3:
        case 5: s.name_stream = NameStream::standard_error; break;
        case 4:
        case 6: s.name_stream = NameStream::output; break;
        default: s.name_stream = NameStream::none; break;
    }
    s.list_all_inputs = s.name_report_mode == 5 || s.name_report_mode == 6;
    get_value_switches(x, {{7, &s.report_matched},
                           {8, &s.report_bare},
                           {9, &s.report_unopened},
                           {10, &s.report_opened},
                           {11, &s.scan_lines},
                           {12, &s.quiet_rename},
                           {13, &s.unprompted_filewise},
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
    if (!s.cyclic_markers) return;
    List& m = s.markers;
    if (m.size() > 1) {
        const ListNode& last = m.back();
        const ListNode& before = *std::prev(m.end(), 2);
        s.marker_list_cycles = !last.text.empty() || !before.text.empty();
    } else if (m.size() == 1 && !m.front().text.empty()) {
        ListNode copy = m.front();
        m.push_back(std::move(copy));
        s.marker_list_cycles = true;
    }
}

// Whether the name reaches the same file as one of the listed files.
bool names_an_input(platform::System& system, std::string_view name, const List& inputs) {
    const std::optional<platform::FileStatus> target = system.status(name);
    if (!target) return false;
    for (const ListNode& input : inputs) {
        const std::optional<platform::FileStatus> st = system.status(input.text);
        if (st && st->identity == target->identity) return true;
    }
    return false;
}

// Whether the run reads standard input: it has no input files and no -F
// patterns, or one of its -f names is empty.
bool reads_standard_input(const RunSettings& s) {
    if (s.input_names.empty() && !s.patterns_given) return true;
    for (const ListNode& n : s.input_names)
        if (n.text.empty()) return true;
    return false;
}

// Whether the name is a regular file that the run also reads as its
// standard input.
bool names_standard_input(platform::System& system, std::string_view name, const RunSettings& s) {
    if (!reads_standard_input(s)) return false;
    const std::optional<platform::FileStatus> target = system.status(name);
    if (!target || target->kind != platform::FileKind::regular) return false;
    const std::optional<platform::FileStatus> in = system.standard_file(platform::StandardFile::input).status();
    return in && in->identity == target->identity;
}

// The first -^ name that opens becomes the run's output; names that fail
// are passed over without a message. A name that is also an input or a
// side file is passed over with one: opening it would empty the file
// before it is read (or, appending, make the run read what it writes,
// without end). So is the standard input the run reads, and that run then
// ends with exit code 1, as the standard tools end.
void open_output_file(platform::System& system, RunSettings& s) {
    const auto mode = s.append_output ? platform::OpenMode::append : platform::OpenMode::write;
    for (const ListNode& n : s.output_names) {
        if (names_an_input(system, n.text, s.input_names) || names_an_input(system, n.text, s.left_side_files) ||
            names_an_input(system, n.text, s.right_side_files)) {
            platform::say({"Output file ", n.text, " is also an input: not used\n"});
            continue;
        }
        if (names_standard_input(system, n.text, s)) {
            platform::say({"vx: ", n.text, ": input file is output file\n"});
            s.output_refused = true;
            continue;
        }
        int error = 0;
        if (std::unique_ptr<platform::File> file = system.open(n.text, mode, error)) {
            s.output_file = std::make_unique<platform::Stream>(std::move(file), std::string(n.text));
            return;
        }
    }
}

// The switches, the -j modes and the letters of which the first value counts.
void take_switches_and_first_values(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // The width of -j was taken before the view.
    get_flags(store.flag_options, {{'V', &s.affixes_to_error}, {'a', &s.absorb_blanks}});
    take_j_modes(numbers, s);

    // The first values.
    get_numbers(numbers, {{'w', &s.width, -1},
                          {'M', &s.toggle_mode, 1},
                          {'N', &s.output_limit, -1},
                          {'G', &s.grip_mode, 1},
                          {'!', &s.after_grip, 0},
                          {'x', &s.selector, -999}});
}

// The string lists in their reading order, and the run's plain words.
void take_string_lists(const OptionStore& store, const Words& words, std::size_t option_words, RunSettings& s) {
    // -A is read between -` and -[ and joined.
    List each_char_texts;
    get_lists(
        store.string_options,
        {{'B', &s.run_prefixes},    {'E', &s.run_suffixes},     {'b', &s.line_prefixes},   {'e', &s.line_suffixes},
         {':', &s.colon_lines},     {'f', &s.input_names},      {'g', &s.grips},           {'m', &s.masks},
         {'q', &s.case_search},     {'r', &s.case_replace},     {'Q', &s.nocase_search},   {'R', &s.nocase_replace},
         {'d', &s.left_delimiters}, {'D', &s.right_delimiters}, {'u', &s.left_side_files}, {'U', &s.right_side_files},
         {'^', &s.output_names},    {'~', &s.nongrips},         {'F', &s.patterns},        {'*', &s.include_masks},
         {'`', &s.exclude_masks},   {'A', &each_char_texts},    {'[', &s.name_search},     {']', &s.name_replace},
         {'}', &s.name_parts},      {'(', &s.grip_openers},     {')', &s.grip_closers}});
    s.each_char_text = join_texts(each_char_texts);
    each_char_texts.clear();

    // Masks and name search texts are compared with the upper-cased name;
    // the -] and -} texts go into output names as written.
    upper_case_texts(s.include_masks);
    upper_case_texts(s.exclude_masks);
    upper_case_texts(s.name_search);

    // The run's plain words follow the -~ strings.
    for (std::size_t i = option_words + 1; i < words.size(); ++i) s.nongrips.push_back(make_node(words[i], '~'));
}

// The input list, the side files and the filewise modes.
void take_files(platform::System& system, const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // //# names, then the input list.
    resolve_shorthand(s.input_names, shorthand_files);
    resolve_shorthand(s.output_names, shorthand_files);
    resolve_shorthand(s.left_side_files, shorthand_files);
    resolve_shorthand(s.right_side_files, shorthand_files);
    // The -f names, then the sorted matches of each -F pattern.
    {
        InputFiles inputs = build_input_files(system, std::move(s.input_names), s.patterns);
        s.input_names = std::move(inputs.names);
        s.patterns_given = inputs.patterns_given;
    }

    // No wrapping with side files.
    if (!s.left_side_files.empty() || !s.right_side_files.empty()) s.width = -1;

    // -{: the largest value is the mode, the smallest the strip count.
    {
        const List brace = filter_letter(numbers, '{');
        if (!brace.empty()) {
            s.filewise_mode = list_extreme(brace, true);
            s.strip_count = list_extreme(brace, false);
        }
        if (s.filewise_mode > 2 && !has_value(filter_letter(numbers, 'X'), 13)) {
            s.filewise_mode = (s.filewise_mode % 2 == 0) ? 2 : 1;
        }
    }

    get_value_switches(filter_letter(numbers, '+'),
                       {{0, &s.descend}, {1, &s.append_output}, {2, &s.cyclic_markers}, {3, &s.side_files_restart}});
}

// -. and -n.
void take_exit_and_delimiter_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    {
        const List dot = filter_letter(numbers, '.');
        s.forced_exit_given = !dot.empty();
        s.forced_exit = sum_values(dot);
    }

    get_value_switches(filter_letter(numbers, 'n'), {{1, &s.keep_delimiters}, {0, &s.delimiters_from_end}});
}

// The value switches of the stages: -y, -Y, -W, -J, -t, -T.
void take_stage_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // -y: y0 gives way to y1; a value below 0 compares lines from a word.
    {
        List y = filter_letter(numbers, 'y');
        get_value_switches(y, {{0, &s.drop_blank_after_blank}, {1, &s.drop_blank_lines}, {2, &s.drop_duplicates}});
        if (s.drop_blank_after_blank && s.drop_blank_lines) s.drop_blank_after_blank = false;
        if (!y.empty() && list_extreme(y, false) < 0) {
            s.drop_duplicates = true;
            s.duplicate_words = std::move(y);
        }
    }

    get_value_switches(filter_letter(numbers, 'Y'), {{0, &s.paragraphs}, {1, &s.join_lines}});

    {
        bool w0 = false, w1 = false, w2 = false, w3 = false;
        get_value_switches(filter_letter(numbers, 'W'), {{0, &w0}, {3, &w3}, {1, &w1}, {2, &w2}});
        s.protect_words = w1 || w0;
        s.pad_mode = w3 ? 2 : ((w2 || w0) ? 1 : 0);
    }

    {
        bool j0 = false;
        get_value_switches(filter_letter(numbers, 'J'), {{0, &j0}, {1, &s.all_grips}, {2, &s.all_nongrips}});
        if (j0) s.all_grips = s.all_nongrips = true;
    }

    get_value_switches(filter_letter(numbers, 't'),
                       {{0, &s.tabs_to_blanks}, {1, &s.upper_case}, {3, &s.reverse_lines}, {2, &s.lower_case}});
    if (s.upper_case) s.lower_case = false;

    {
        bool t0 = false, t1 = false, t2 = false;
        get_value_switches(filter_letter(numbers, 'T'), {{0, &t0}, {1, &t1}, {2, &t2}});
        if (t0 || (t1 && t2)) s.trim_mode = 0;
        else if (t1) s.trim_mode = 1;
        else if (t2) s.trim_mode = 2;
    }
}

// -c, the per-input counting, -N, the message switches, the mask marks, -#.
void take_run_switches(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    {
        const List c = filter_letter(numbers, 'c');
        for (std::int16_t v = 2; v >= 0; --v) {
            if (has_value(c, v)) {
                s.path_mode = v;
                break;
            }
        }
    }

    s.count_input_per_file = any_negative_value(filter_letters(numbers, "iI"));
    s.count_output_per_file = any_negative_value(filter_letters(numbers, "oO"));

    // -N: the largest value, and per-input counting when any is negative.
    {
        const List n = filter_letter(numbers, 'N');
        if (!n.empty()) s.output_limit = list_extreme(n, true);
        s.limit_per_input = any_negative_value(n);
    }

    take_message_switches(numbers, s.patterns_given, s);

    s.pre_mark_codes = filter_letter(numbers, 'k');
    s.post_mark_codes = filter_letter(numbers, 'K');

    {
        const List hash = filter_letter(numbers, '#');
        s.numbering_base = sum_values(hash);
        s.numbering_mode = hash.empty() ? 0 : (hash.size() % 2 == 1 ? 1 : 2);
    }
}

// The key text, the -& values, -= and the notes.
void take_console_settings(const OptionStore& store, RunSettings& s) {
    const List& numbers = store.number_options;
    // From here on the run has its break handler; nothing below acts yet.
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
    s.letter_gaps = range_list(numbers, 'l', 'L', true);
    s.word_gaps = range_list(numbers, 's', 'S', true);
    s.input_range = range_list(numbers, 'i', 'I', false);
    s.output_range = range_list(numbers, 'o', 'O', false);

    s.markers = filter_letters(store.string_options, "pP");
    make_markers_cyclic(s);

    s.case_at_start = filter_letter_map(numbers, 'j', 1, 2);
    s.nocase_at_start = filter_letter_map(numbers, 'j', 3, 4);

    {
        bool c0 = false;
        get_value_switches(filter_letter(numbers, 'C'),
                           {{0, &c0}, {1, &s.nocase_nongrips}, {2, &s.nocase_delimiters}, {3, &s.nocase_masks}});
        if (c0) s.nocase_nongrips = s.nocase_delimiters = s.nocase_masks = true;
    }

    // -Y0 is paragraph mode: lines joined, blank runs reduced to one.
    if (s.paragraphs) {
        s.join_lines = true;
        s.drop_blank_after_blank = true;
        s.drop_blank_lines = false;
    }

    s.delimiter_stage = !s.left_delimiters.empty() || !s.right_delimiters.empty();
    s.case_pairs = !s.case_search.empty() && !s.case_replace.empty();
    s.nocase_pairs = !s.nocase_search.empty() && !s.nocase_replace.empty();
    s.mask_stage = !s.masks.empty();
    s.grip_mark_mode = !s.grip_openers.empty() || !s.grip_closers.empty() || s.grip_marking;
}

}  // namespace

List::const_iterator next_marker(const RunSettings& s, List::const_iterator it) {
    const List& m = s.markers;
    if (it == m.end()) return it;
    ++it;
    if (it == m.end() && s.marker_list_cycles && m.size() >= 2) return std::prev(m.end(), 2);
    return it;
}

std::optional<List::const_iterator> marker_wrap(const RunSettings& s) {
    if (!s.marker_list_cycles || s.markers.size() < 2) return std::nullopt;
    return std::prev(s.markers.cend(), 2);
}

void take_line_width(const List& number_options) {
    List j = filter_letter(number_options, 'j');
    for (std::int16_t k = 19; k >= 10; --k) {
        if (list_has_value(j, k)) {
            max_line_width = static_cast<std::int16_t>(2978 * (k - 9));
            break;
        }
    }
    const std::int16_t smallest = list_extreme(j, false);
    if (smallest < 0) max_line_width = static_cast<std::int16_t>(-smallest);
}

bool view_requested(const OptionStore& store) {
    bool view = false;
    get_flags(store.flag_options, {{'v', &view}});
    return view;
}

RunSettings take_settings(platform::System& system, const OptionStore& store, const Words& words,
                          std::size_t option_words, OutputFile output, Letters letters) {
    RunSettings s;
    s.letters = letters;
    take_switches_and_first_values(store, s);
    take_string_lists(store, words, option_words, s);
    take_files(system, store, s);
    // Nothing taken after the files depends on the -^ file.
    if (output == OutputFile::open) open_output_file(system, s);
    take_exit_and_delimiter_switches(store, s);
    take_stage_switches(store, s);
    take_run_switches(store, s);
    take_console_settings(store, s);
    take_ranges_and_derived(store, s);
    s.read_plan = choose_read_plan(store, words, option_words, s);
    return s;
}

}  // namespace vx
