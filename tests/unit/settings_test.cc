// Run settings: defaults, how repeated options combine, and the settings
// derived from several letters together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/memory.h"
#include "engine/output_file.h"
#include "engine/settings.h"
#include "engine/spread.h"
#include "fake_system.h"
#include "files/line_reader.h"
#include "files/wildcard.h"
#include "options/letters.h"
#include "options/option_store.h"
#include "options/option_table.h"
#include "options/shorthand.h"
#include "platform/linux_system.h"
#include "text_printer.h"

namespace vx {
namespace {

// The real system, for the output file tests, which open and write files on disk. The spreading
// test uses a fake one instead.
platform::LinuxSystem linux_system;

// Puts the program name in front, as a command line has it, and hands the same count of option
// words to the store and to take_settings. Both must agree on where the options stop, because the
// words after that point are taken as plain words.
RunSettings settings_of(std::vector<std::string> words, const List& shorthand_files = {}) {
    Words w{"vx"};
    w.insert(w.end(), words.begin(), words.end());
    const std::size_t n = option_word_count(w);
    const OptionStore store = build_option_store(w, n);
    return take_settings(store, w, n, shorthand_files);
}

// The -^ file a run of these words opens at its set-up.
OutputFile output_of(std::vector<std::string> words) {
    // The settings come first because the input list is built from their names and patterns, and
    // open_output_file needs both.
    const RunSettings s = settings_of(std::move(words));
    return open_output_file(linux_system, s, build_input_files(linux_system, s.input_names, s.patterns));
}

// The quotes make an empty text visible as '' in the expected strings, so an empty entry cannot be
// mistaken for a missing one.
std::string texts(const List& l) {
    std::string out;
    for (const ListNode& n : l) out += "'" + std::string(n.text) + "'";
    return out;
}

// A blank follows each number, the last one too, so expected strings end in a blank and an empty
// list gives "".
std::string numbers(const List& l) {
    std::string out;
    for (const ListNode& n : l) out += std::to_string(n.value16()) + " ";
    return out;
}

// With no options at all, -1 stands for no width and no output limit. Zero could not serve for the
// limit, since -N0 is a real limit of 0. Settings that may be absent, such as filewise and
// path_mode, are empty optionals.
TEST(RunSettings, Defaults) {
    const RunSettings s = settings_of({});
    EXPECT_EQ(s.format.width, -1);
    EXPECT_EQ(s.selection.toggle_mode, 1);
    EXPECT_EQ(s.selection.grip_mode, 1);
    EXPECT_EQ(s.selection.after_grip, 0);
    EXPECT_FALSE(s.selector);
    EXPECT_EQ(s.output.limit, -1);
    EXPECT_FALSE(s.rewriting.trim);
    EXPECT_FALSE(s.filewise);
    EXPECT_FALSE(s.path_mode);
    EXPECT_EQ(s.format.numbering_mode, 0);
    EXPECT_EQ(s.reports.mode, 0);
    EXPECT_EQ(s.reports.stream, NameStream::none);
    EXPECT_TRUE(s.environment_check);
    // Five key modes start switched on and four switched off. The values -j20 to -j28 reverse
    // these nine, as the JModes test checks.
    EXPECT_TRUE(s.key_modes.echo && s.key_modes.escape_ends && s.key_modes.beep && s.key_modes.loop &&
                s.key_modes.wait);
    EXPECT_FALSE(s.key_modes.fold_case || s.key_modes.char_code || s.key_modes.clear_buffer ||
                 s.key_modes.extended_keys);
    EXPECT_FALSE(s.forced_exit_given || s.key_requested || s.memory_report);
    EXPECT_TRUE(s.output_names.empty());
    EXPECT_EQ(s.read_plan.mode, ReadMode::blocks);
}

TEST(RunSettings, OutputLimit) {
    // Two things are read from the same words: the largest value is the limit, and a negative
    // value among them makes it count per input. So -1 and 5 give a limit of 5 for each input.
    RunSettings s = settings_of({"-N-1", "-N5"});
    EXPECT_EQ(s.output.limit, 5);  // the largest
    EXPECT_TRUE(s.output.limit_per_input);
    // With a negative value alone, the largest is itself negative. It stays as the limit, and a
    // limit below 0 means none, so -5 is kept as it is.
    s = settings_of({"-N-5"});
    EXPECT_EQ(s.output.limit, -5);  // per input, no limit
    EXPECT_TRUE(s.output.limit_per_input);
    s = settings_of({"-N5", "-N9"});
    EXPECT_EQ(s.output.limit, 9);
    EXPECT_FALSE(s.output.limit_per_input);
    s = settings_of({"-N0"});
    EXPECT_EQ(s.output.limit, 0);
}

TEST(RunSettings, NameReportMode) {
    struct Case {
        std::vector<std::string> words;
        std::int16_t mode;
        NameStream stream;
        bool all, quiet;
    };
    // Modes 3 and 5 report on standard error, 4 and 6 on the output, and 5 and 6 list all inputs.
    // Only the winning mode counts: with -X3 and -X6 the list of all inputs stays off. -X1 sets
    // the quiet end without choosing a mode, and -F brings mode 5 unless an -X value picks
    // another.
    const Case cases[] = {
        {{"-X3", "-X6"}, 3, NameStream::standard_error, false, false},  // the lowest wins
        {{"-X0", "-X4"}, 2, NameStream::none, false, true},             // X0 gives mode 2 and X1
        {{"-X4"}, 4, NameStream::output, false, false},
        {{"-X6"}, 6, NameStream::output, true, false},
        {{"-X5"}, 5, NameStream::standard_error, true, false},
        {{"-X1"}, 0, NameStream::none, false, true},
        {{"-F*.txt"}, 5, NameStream::standard_error, true, false},  // the default with -F
        {{"-F*.txt", "-X4"}, 4, NameStream::output, false, false},
        {{"-X7"}, 0, NameStream::none, false, false},
    };
    for (const Case& c : cases) {
        const RunSettings s = settings_of(c.words);
        EXPECT_EQ(s.reports.mode, c.mode) << c.words[0];
        EXPECT_EQ(s.reports.stream, c.stream) << c.words[0];
        EXPECT_EQ(s.reports.list_all_inputs, c.all) << c.words[0];
        EXPECT_EQ(s.quiet_end, c.quiet) << c.words[0];
    }
    // These values are switches beside the report mode and can be combined. The -{3 is needed as
    // well, because quiet_rename is a member of filewise, which has no value without a -{ word.
    const RunSettings s = settings_of({"-X7", "-X9", "-X11", "-X12", "-X13", "-X99", "-{3"});
    EXPECT_TRUE(s.reports.matched && s.reports.unopened && s.reports.scan_lines && s.filewise->quiet_rename &&
                s.memory_report);
    EXPECT_EQ(s.filewise->mode, 3);  // -X13 allows it
    EXPECT_FALSE(s.reports.bare || s.reports.opened);
}

TEST(RunSettings, FilewiseMode) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::int16_t> mode;  // none: no filewise output
        std::int16_t strip;
    };
    // The mode is folded but the strip count is not: -{7 is above 2 and odd, so the mode becomes 1
    // while 7 is kept for stripping. For -{-2 the largest value is negative, so filewise stays
    // empty and there is no strip count to compare.
    const Case cases[] = {
        {{"-{4"}, 2, 4},  // above 2 without -X13: even gives 2
        {{"-{3"}, 1, 3},  // odd gives 1
        {{"-{4", "-X13"}, 4, 4},
        {{"-{3", "-X13"}, 3, 3},
        {{"-{1", "-{-2"}, 1, -2},     // the largest is the mode, the smallest the strip count
        {{"-{-2"}, std::nullopt, 0},  // a negative mode: no filewise output
        {{"-{0"}, 0, 0},
        {{"-{7"}, 1, 7},
    };
    for (const Case& c : cases) {
        const RunSettings s = settings_of(c.words);
        const std::string shown = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
        // An ASSERT, because the lines below dereference both optionals. When the expected mode is
        // absent too, the loop goes on with the next case.
        ASSERT_EQ(s.filewise.has_value(), c.mode.has_value()) << shown;
        if (!s.filewise) continue;
        EXPECT_EQ(s.filewise->mode, *c.mode) << shown;
        EXPECT_EQ(s.filewise->strip_count, c.strip) << shown;
    }
}

TEST(RunSettings, TransformsAndTrim) {
    // Upper and lower case exclude each other, and -t1 wins over -t2. The other -t values act on
    // different things and add up, as the next case shows.
    RunSettings s = settings_of({"-t1", "-t2"});
    EXPECT_TRUE(s.rewriting.upper_case);
    EXPECT_FALSE(s.rewriting.lower_case);
    s = settings_of({"-t2", "-t0", "-t3"});
    EXPECT_TRUE(s.rewriting.lower_case && s.rewriting.tabs_to_blanks && s.cutting.reverse_lines);
    EXPECT_FALSE(s.rewriting.upper_case);
    struct Case {
        std::vector<std::string> words;
        std::optional<TrimKind> trim;
    };
    // Leading and trailing together mean the same as -T0, in whichever way they are given. A value
    // outside 0 to 2, such as 5, leaves the optional empty and so trims nothing.
    const Case cases[] = {{{}, std::nullopt},      {{"-T0"}, trim_both},     {{"-T1", "-T2"}, trim_both},
                          {{"-T1"}, trim_leading}, {{"-T2"}, trim_trailing}, {{"-T2", "-T0"}, trim_both},
                          {{"-T5"}, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(settings_of(c.words).rewriting.trim, c.trim) << testing::PrintToString(c.words);
}

TEST(RunSettings, BlankLinesAndParagraphs) {
    // The -y values 0 and 1 both concern blank lines, and 1 replaces 0 instead of adding to it.
    // Neither belongs to the duplicate words, so that list stays empty.
    RunSettings s = settings_of({"-y0", "-y1"});
    EXPECT_FALSE(s.output.drop_blank_after_blank);  // y0 gives way to y1
    EXPECT_TRUE(s.output.drop_blank_lines);
    EXPECT_TRUE(s.selection.duplicate_words.empty());

    // -Y0 switches on three settings at once: paragraphs, joining, and dropping a blank line after
    // another. -Y1 further down is the joining alone.
    s = settings_of({"-Y0"});
    EXPECT_TRUE(s.rewriting.paragraphs && s.rewriting.join_lines && s.output.drop_blank_after_blank);
    EXPECT_FALSE(s.output.drop_blank_lines);
    // The precedence turns round here. Between -y0 and -y1 the dropping of all blank lines wins,
    // but with -Y0 it gives way to keeping the first blank line, even though -y1 is given.
    s = settings_of({"-y1", "-Y0"});
    EXPECT_TRUE(s.output.drop_blank_after_blank);
    EXPECT_FALSE(s.output.drop_blank_lines);
    s = settings_of({"-Y1"});
    EXPECT_TRUE(s.rewriting.join_lines);
    EXPECT_FALSE(s.rewriting.paragraphs || s.output.drop_blank_after_blank);

    // Once a negative -y value is present, the list holds the -y values in their order, here -2
    // and 0, and the 0 is a part of that list.
    s = settings_of({"-y-2", "-y0"});
    EXPECT_TRUE(s.selection.drop_duplicates);  // a value below 0 means y2, from that word
    EXPECT_EQ(numbers(s.selection.duplicate_words), "-2 0 ");
    // A plain -y2 switches the dropping on but leaves the list empty, so code that asks whether
    // duplicates are dropped must look at the switch and not at the list.
    s = settings_of({"-y2"});
    EXPECT_TRUE(s.selection.drop_duplicates);
    EXPECT_TRUE(s.selection.duplicate_words.empty());
}

TEST(RunSettings, ConsoleActionsByPosition) {
    // The place among the -& words decides the meaning, and the number is the value: the first is
    // the timeout, the second the beep, the third the flash. Places that are not filled read as 0.
    RunSettings s = settings_of({"-&10", "-&3", "-&5"});
    EXPECT_EQ(s.console.timeout, 10);
    EXPECT_EQ(s.console.beep, 3);
    EXPECT_EQ(s.console.flash, 5);
    EXPECT_EQ(s.console.default_key, 0);
    EXPECT_EQ(s.console.screen_mode, 0);
    // The count of values shows which places were filled, so a given 0 can be told from a missing
    // one. break_code_given does the same for the fifth place.
    EXPECT_EQ(s.console_values, 3);
    EXPECT_FALSE(s.break_code_given);

    // Each value equals its own place, so the checks below show directly which place feeds which
    // field: 5 for the break code, 6 for the column, 12 for the screen mode.
    std::vector<std::string> words;
    for (int i = 1; i <= 13; ++i) words.push_back("-&" + std::to_string(i));
    s = settings_of(words);
    EXPECT_EQ(s.console.break_code, 5);
    EXPECT_TRUE(s.break_code_given);
    EXPECT_EQ(s.console.column, 6);
    EXPECT_EQ(s.console.screen_mode, 12);  // the thirteenth has no effect
    // The count stops at the twelve places that have a meaning, although thirteen words were
    // given.
    EXPECT_EQ(s.console_values, 12);
}

TEST(RunSettings, Sounds) {
    // Frequencies from -z and durations from -Z are paired by position, and the durations decide
    // how many sounds there are. The first pair is 440 with 200; the second duration has no
    // frequency and becomes a rest of 100.
    RunSettings s = settings_of({"-z440", "-Z200", "-Z100"});
    // An ASSERT, because front and back below need an entry in the list.
    ASSERT_EQ(s.sounds.size(), 2u);
    EXPECT_EQ(note_frequency(s.sounds.front()), 440);
    EXPECT_EQ(note_duration(s.sounds.front()), 200);
    EXPECT_EQ(note_frequency(s.sounds.back()), 0);  // a rest
    EXPECT_EQ(note_duration(s.sounds.back()), 100);
    EXPECT_TRUE(settings_of({"-z440", "-z880"}).sounds.empty());  // no -Z: no sound
}

TEST(RunSettings, FirstValuesAndSums) {
    // Where a letter takes a single value, the first word wins: 7 of -x7 and -x3, 60 of -w60 and
    // -w10.
    RunSettings s = settings_of({"-x7", "-x3", "-w60", "-w10", "-M0", "-G13", "-!2"});
    EXPECT_EQ(s.selector, 7);
    EXPECT_EQ(s.format.width, 60);
    EXPECT_EQ(s.selection.toggle_mode, 0);
    EXPECT_EQ(s.selection.grip_mode, 13);
    EXPECT_EQ(s.selection.after_grip, 2);
    // The -. values are added up instead, 3 and 4 giving 7. The separate flag is needed because a
    // sum of 0, as from -.0 below, is also a request for an exit code.
    s = settings_of({"-.3", "-.4"});
    EXPECT_TRUE(s.forced_exit_given);
    EXPECT_EQ(s.forced_exit, 7);
    s = settings_of({"-.0"});
    EXPECT_TRUE(s.forced_exit_given);
    // The first -# value is the base, and the number of -# words selects the mode: one gives 1,
    // two give 2, and three give 1 again. The values do not matter for the mode, as the bare -#
    // words show.
    s = settings_of({"-#100"});
    EXPECT_EQ(s.format.numbering_base, 100);
    EXPECT_EQ(s.format.numbering_mode, 1);
    s = settings_of({"-#100", "-#0"});
    EXPECT_EQ(s.format.numbering_base, 100);
    EXPECT_EQ(s.format.numbering_mode, 2);
    s = settings_of({"-#", "-#", "-#"});
    EXPECT_EQ(s.format.numbering_mode, 1);
    // The highest of 0, 1 and 2 wins wherever it stands: 2 gives the path, 1 the directory, 0 the
    // lines alone. Another value, such as 5, leaves the optional empty.
    EXPECT_EQ(settings_of({"-c0", "-c2", "-c1"}).path_mode, PathMode::path);
    EXPECT_EQ(settings_of({"-c1", "-c0"}).path_mode, PathMode::directory);
    EXPECT_EQ(settings_of({"-c0"}).path_mode, PathMode::lines_only);
    EXPECT_FALSE(settings_of({"-c5"}).path_mode);
}

TEST(RunSettings, WidthOffWithSideFiles) {
    // A side file on either side cancels the width, before or after the -w word. The width can
    // therefore be settled only once all words are known.
    EXPECT_EQ(settings_of({"-uleft", "-w60"}).format.width, -1);
    EXPECT_EQ(settings_of({"-w60", "-Uright"}).format.width, -1);
    EXPECT_EQ(settings_of({"-w60"}).format.width, 60);
}

TEST(RunSettings, SwitchGroups) {
    // -W sets a padding mode and a word protection together. -W0 is the value that protects words,
    // with mode 1, while -W1 gives mode 0, so the field does not simply repeat the number given.
    RunSettings s = settings_of({"-W3", "-W2"});
    EXPECT_EQ(s.format.pad_mode, 2);
    EXPECT_FALSE(s.format.protect_words);
    s = settings_of({"-W0"});
    EXPECT_EQ(s.format.pad_mode, 1);
    EXPECT_TRUE(s.format.protect_words);
    EXPECT_EQ(settings_of({"-W1"}).format.pad_mode, 0);
    // For -J and -C the value 0 stands for the whole group, and a higher value switches on a
    // single member: -J2 the nongrips alone, -C3 the masks alone.
    s = settings_of({"-J0"});
    EXPECT_TRUE(s.selection.all_grips && s.selection.all_nongrips);
    s = settings_of({"-J2"});
    EXPECT_TRUE(s.selection.all_nongrips);
    EXPECT_FALSE(s.selection.all_grips);
    s = settings_of({"-C0"});
    EXPECT_TRUE(s.selection.nocase_nongrips && s.cutting.nocase_delimiters && s.cutting.nocase_masks);
    s = settings_of({"-C3"});
    EXPECT_TRUE(s.cutting.nocase_masks);
    EXPECT_FALSE(s.selection.nocase_nongrips || s.cutting.nocase_delimiters);
    // For -n and -+ the value 0 is a switch like the others and not a shorthand for the group, so
    // -+0 and -+3 leave appending and the marker cycle off.
    s = settings_of({"-n0", "-n1"});
    EXPECT_TRUE(s.cutting.delimiters_from_end && s.cutting.keep_delimiters);
    s = settings_of({"-+0", "-+3"});
    EXPECT_TRUE(s.descend && s.side_files_restart);
    EXPECT_FALSE(s.append_output || s.selection.cyclic_markers);
    // The environment check is on by default, and -=1 is what turns it off. -=0 switches on the
    // editing too but keeps the check.
    s = settings_of({"-=1"});
    EXPECT_TRUE(s.environment_editing);
    EXPECT_FALSE(s.environment_check);
    s = settings_of({"-=0"});
    EXPECT_TRUE(s.environment_editing && s.environment_check);
    // A negative -i value makes the input count start again for each file. The letters are
    // independent: -o2 without a negative value leaves the output count running over the inputs.
    s = settings_of({"-i-1", "-i3I5", "-o2"});
    EXPECT_TRUE(s.selection.count_input_per_file);
    EXPECT_FALSE(s.output.count_per_input);
    // Codes before and after are kept in two lists, in the order given and with 0 as a valid code,
    // so an empty list and a list holding 0 are different things.
    s = settings_of({"-k32", "-k9", "-K0"});
    EXPECT_EQ(numbers(s.cutting.pre_mark_codes), "32 9 ");
    EXPECT_EQ(numbers(s.cutting.post_mark_codes), "0 ");
}

TEST(RunSettings, JModes) {
    // -j6, -j7 and -j8 give the word modes 1, 2 and 3, and the highest wins, not the last: -j6,
    // -j8, -j7 gives 3. These are the mode numbers that the replacement functions take.
    EXPECT_EQ(settings_of({"-j7", "-j6"}).rewriting.word_mode, 2);
    EXPECT_EQ(settings_of({"-j6", "-j8", "-j7"}).rewriting.word_mode, 3);
    EXPECT_EQ(settings_of({"-j6"}).rewriting.word_mode, 1);
    // The words fall into two lists in their order. -j1 and -j2 add 0 and 1 to the list for exact
    // pairs, -j3 and -j4 do the same for folded pairs. So j1, j2, j1 give "0 1 0 " and j3, j4 give
    // "0 1 ". -j9 joins neither list and sets the grip marking.
    RunSettings s = settings_of({"-j1", "-j3", "-j2", "-j4", "-j1", "-j9"});
    EXPECT_EQ(numbers(s.rewriting.case_at_start), "0 1 0 ");
    EXPECT_EQ(numbers(s.rewriting.nocase_at_start), "0 1 ");
    EXPECT_TRUE(s.selection.grip_marking && s.selection.grip_mark_mode);
    // One word for each of the nine key modes: the four that start off are now on, and the five
    // that start on are now off.
    s = settings_of({"-j20", "-j21", "-j22", "-j23", "-j24", "-j25", "-j26", "-j27", "-j28"});
    const KeyModes& k = s.key_modes;
    EXPECT_TRUE(k.fold_case && k.char_code && k.clear_buffer && k.extended_keys);
    EXPECT_FALSE(k.echo || k.escape_ends || k.beep || k.loop || k.wait);
}

TEST(RunSettings, LineWidthFromJ) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::int16_t> width;
    };
    // The widths grow in steps of 2978: -j10 is one step, -j15 six steps or 17868, and -j19 ten
    // steps or 29780. A negative value gives the width itself without its sign, and the smallest
    // wins, so -5 and -100 give 100.
    const Case cases[] = {
        {{"-j12", "-j15"}, 17868},                                                // the highest of 10 to 19
        {{"-j10"}, 2978},          {{"-j19"}, 29780}, {{"-j12", "-j-100"}, 100},  // a negative value wins
        {{"-j-5", "-j-100"}, 100},                                                // the smallest
        {{"-j9"}, std::nullopt},                                                  // other values leave the width
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Words w{"vx"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        // The width is taken straight from the number options, without the run settings. An empty
        // optional means that no -j word asked for a width, which a caller must keep apart from a
        // width of 0.
        EXPECT_EQ(line_width_of(build_option_store(w, option_word_count(w)).number_options), c.width)
            << testing::PrintToString(c.words);
    }
}

TEST(RunSettings, StringListsAndPlainWords) {
    // File masks and the name search are turned to upper case, since *.Bak becomes *.BAK, and so
    // no longer show how they were typed. Line search strings, name parts and the name replacement
    // keep their case.
    RunSettings s =
        settings_of({"-~a", "-qx", "-ry", "-*a*.txt", "-`*.Bak", "-[.txt", "-].out", "-}Pre", "-{1", "plain", "-b"});
    EXPECT_EQ(texts(s.selection.nongrips), "'a''plain''-b'");  // plain words follow the -~ strings
    EXPECT_EQ(texts(s.rewriting.case_search), "'x'");
    EXPECT_EQ(texts(s.include_masks), "'A*.TXT'");
    EXPECT_EQ(texts(s.exclude_masks), "'*.BAK'");
    EXPECT_EQ(texts(s.filewise->name_search), "'.TXT'");
    EXPECT_EQ(texts(s.filewise->name_replace), "'.out'");  // inserted into names as written
    EXPECT_EQ(texts(s.filewise->name_parts), "'Pre'");
    EXPECT_EQ(s.read_plan.mode, ReadMode::lines);

    // Several words of one letter are joined end to end, and the empty -A adds nothing. For the
    // key text this means that -$Y and -$N accept two keys, Y and N.
    s = settings_of({"-Aab", "-A", "-Acd", "-$Y", "-$N"});
    EXPECT_EQ(s.rewriting.each_char_text, to_text("abcd"));
    EXPECT_TRUE(s.key_requested);
    EXPECT_EQ(s.key_text, to_text("YN"));
    // Empty words differ by letter. For -A they leave no value at all, but for -$ the request
    // itself counts, so key_requested has to be checked and not whether the text is empty.
    s = settings_of({"-A", "-$"});
    EXPECT_FALSE(s.rewriting.each_char_text.has_value());
    EXPECT_TRUE(s.key_requested);  // an empty key text: any key will do
    EXPECT_TRUE(s.key_text.empty());

    // The stage switches are derived from whether strings were given at all, for either case of
    // the letter: -dA and -DB both switch on the delimiter stage.
    s = settings_of({"-dA", "-mX", "-(<"});
    EXPECT_TRUE(s.cutting.delimiter_stage && s.cutting.mask_stage && s.selection.grip_mark_mode);
    s = settings_of({"-DB"});
    EXPECT_TRUE(s.cutting.delimiter_stage);
    EXPECT_FALSE(s.cutting.mask_stage || s.selection.grip_mark_mode);
}

TEST(RunSettings, PatternsAndShorthand) {
    // After // one word can hold several patterns separated by semicolons, and they join the
    // patterns of the other words in order.
    RunSettings s = settings_of({"-F//*.txt;*.doc", "-F*.bat"});
    EXPECT_EQ(texts(s.patterns), "'*.txt''*.doc''*.bat'");
    // An empty pattern list does not mean that -F was absent. The flag keeps the two apart, and
    // the default report mode for -F still applies.
    s = settings_of({"-F//"});
    EXPECT_TRUE(s.patterns.empty());
    EXPECT_TRUE(s.patterns_given);  // standard input is still not read
    EXPECT_EQ(s.reports.mode, 5);

    // //n stands for the n-th piece of the list, counted from 1. The pieces are a.txt, an empty
    // one and c.txt, so -f//3, -f//2 and -f//4 give c.txt, an empty name and the word //4 itself,
    // since there is no fourth piece. The 9 is out of range in the same way.
    s = settings_of({"-f//3", "-f//2", "-f//4", "-u//1", "-U//3", "-^//9"}, split_list("a.txt;;c.txt", ';'));
    EXPECT_EQ(texts(s.input_names), "'c.txt''''//4'");
    EXPECT_EQ(texts(s.left_side_files), "'a.txt'");
    EXPECT_EQ(texts(s.right_side_files), "'c.txt'");
    EXPECT_EQ(texts(s.output_names), "'//9'");
}

// The marker after it, as toggle_match walks the list: after the last
// comes marker_wrap's, when the list cycles.
List::const_iterator next_marker(const Selection& s, List::const_iterator it) {
    // Moving an iterator beyond the end is undefined, so an end iterator is handed back as it is.
    if (it == s.markers.end()) return it;
    ++it;
    // At this point it is the end iterator, so a list that does not cycle simply stays at its end.
    if (it == s.markers.end()) return marker_wrap(s).value_or(it);
    return it;
}

TEST(RunSettings, MarkersCycle) {
    // Markers from -p and -P share one list in the order of the words, so the walk alternates
    // between the letters as they were typed. -+2 asks for the cycle.
    RunSettings s = settings_of({"-pA", "-PB", "-pC", "-+2"});
    ASSERT_TRUE(s.selection.marker_list_cycles);
    std::string walk;
    auto it = s.selection.markers.cbegin();
    for (int i = 0; i < 7; ++i, it = next_marker(s.selection, it)) walk += std::string(it->text);
    // From C the walk returns to B and not to A, so A is seen once and the last two markers
    // repeat. Seven steps are enough to see the pair come round three times.
    EXPECT_EQ(walk, "ABCBCBC");  // after the last comes the one before it, for ever
    ASSERT_TRUE(marker_wrap(s.selection).has_value());
    EXPECT_EQ((*marker_wrap(s.selection))->text, to_text("B"));

    // The cycle goes back to the marker before the last, which a single marker does not have. The
    // copy supplies it: from the second A the walk returns to the first.
    s = settings_of({"-pA", "-+2"});
    ASSERT_TRUE(s.selection.marker_list_cycles);
    EXPECT_EQ(texts(s.selection.markers), "'A''A'");  // a copy of the single marker
    it = next_marker(s.selection, std::next(s.selection.markers.cbegin()));
    EXPECT_EQ(it, s.selection.markers.cbegin());

    // The two markers that would repeat must not both be empty. A single empty marker is refused,
    // and so are two empty ones at the end, but A followed by one empty marker still cycles.
    EXPECT_FALSE(settings_of({"-p", "-+2"}).selection.marker_list_cycles);
    EXPECT_FALSE(settings_of({"-pA", "-P", "-p", "-+2"}).selection.marker_list_cycles);
    EXPECT_TRUE(settings_of({"-pA", "-P", "-+2"}).selection.marker_list_cycles);
    // Without -+2 the list stays as given: there is no wrap position, and the step after the last
    // marker is the end.
    s = settings_of({"-pA", "-PB"});
    EXPECT_FALSE(s.selection.marker_list_cycles);
    EXPECT_FALSE(marker_wrap(s.selection).has_value());
    EXPECT_EQ(next_marker(s.selection, std::next(s.selection.markers.cbegin())), s.selection.markers.cend());
    EXPECT_EQ(texts(s.selection.markers), "'A''B'");
    // Each node keeps the letter it came from, so the mixed list still tells -p markers from -P
    // markers.
    EXPECT_EQ(s.selection.markers.front().key, 'p');
    EXPECT_EQ(s.selection.markers.back().key, 'P');
}

// Gives each test a real directory of its own. The process id in the name keeps test programs that
// run at the same time apart, and the whole directory is removed afterwards, along with what the
// test wrote.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vx-settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(OutputFileTest, FirstNameThatOpens) {
    {
        // The first name lies in a directory that does not exist, so it fails and the second is
        // opened. The inner block matters: the stream ends with it, before the file is looked at
        // or opened again.
        OutputFile out = output_of({"-^" + path("missing/a.out"), "-^" + path("b.out"), "-^" + path("c.out")});
        ASSERT_TRUE(out.stream);
        out.stream->write("x");
    }
    EXPECT_FALSE(std::filesystem::exists(path("missing/a.out")));
    EXPECT_TRUE(std::filesystem::exists(path("b.out")));
    EXPECT_FALSE(std::filesystem::exists(path("c.out")));  // later names are not touched
    {
        // Opens the file of the first part a second time. The "x" written there must survive, so
        // the content read back below is "xy" and not "y".
        OutputFile out = output_of({"-^" + path("b.out"), "-+1"});
        ASSERT_TRUE(out.stream);
        out.stream->write("y");
    }
    std::ifstream in(path("b.out"));
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "xy");                                        // -+1 appends
    EXPECT_FALSE(output_of({"-^" + path("missing/a.out")}).stream);  // standard output then
    EXPECT_FALSE(output_of({"-^" + dir_.string()}).stream);          // a directory does not open
}

// The read plan follows from what each option letter does to lines: a
// letter that looks at no line keeps the block copy, -t0..-t2 the byte map,
// grip strings with only later stages the block search, non-grip strings
// alone the block drop; several strings there when one pass can search
// them all.
TEST(RunSettings, ReadPlan) {
    struct Case {
        std::vector<std::string> words;
        ReadMode mode;
        bool changes_lines;
        bool as_read = false;  // kept_lines_as_read
    };
    // Short names for the modes keep each row of the table on one line.
    const ReadMode blocks = ReadMode::blocks, map = ReadMode::byte_map, search = ReadMode::block_search,
                   lines = ReadMode::lines, drop = ReadMode::block_drop;
    // A pair fits the byte map when both texts are one byte long, so -qa with -rb does and -rbc,
    // which lengthens the line, does not. -qlonger has no partner and is ignored. The last column
    // is true where a line found by the block search goes out just as it was read; -J1 keeps the
    // search but clears it, because the line must first be checked for the other strings.
    const Case cases[] = {
        {{}, blocks, false},
        {{"-:x", "-c0", "-j12", "-j-100", "-X1", "-^/dev/null"}, blocks, false},
        {{"-.0", "-$", "-V", "-&3", "-z440", "-fmissing", "-+1", "-{3"}, blocks, false},
        {{"-x1"}, lines, false},
        {{"-X2"}, lines, false},
        {{"-X99"}, lines, false},
        {{"-Fnone*"}, lines, false},  // -F lists every input: headers follow the lines written
        {{"-a"}, lines, true},
        {{"word"}, drop, false},
        {{"-~word", "-C1", "-X1"}, drop, false},
        {{"word", "other"}, drop, false},
        {{"-~other", "-C1", "word"}, drop, false},
        {{"-J2", "word", "other"}, lines, false},       // a line is dropped only when all occur
        {{"word", std::string("a\nb")}, lines, false},  // spans lines in a block
        {{"-~", "word", "other"}, lines, false},        // an empty string
        {{"-t1", "word"}, lines, true},
        {{"-X5", "word"}, lines, false},
        {{"-gfoo", "word"}, search, false},
        {{"-gfoo", "-t1"}, search, true},
        {{"-i1"}, lines, false},
        {{"-#0"}, lines, false},
        {{"-q"}, lines, true},
        {{"-t1"}, map, true},
        {{"-t0", "-t2", "-X1"}, map, true},
        {{"-t3"}, lines, true},
        {{"-qa", "-rb"}, map, true},
        {{"-Qa", "-Rb", "-qc", "-rd", "-qlonger", "-t1"}, map, true},  // the surplus -q has no pair
        {{"-qa", "-rbc"}, lines, true},
        {{"-qa", "-rb", "-j6"}, lines, true},
        {{"-qa", "-rb", "-j1"}, lines, true},
        {{"-qa", "-rb", "-j9"}, lines, true},
        {{"-gfoo"}, search, false, true},
        {{"-gfoo", "-G3", "-X1", "-fin"}, search, false, true},
        {{"-gfoo", "-G0"}, lines, false},
        {{"-gfoo", "-gbar"}, search, false, true},
        {{"-gfoo", "-gbar", "-G3"}, search, false, true},
        {{"-gfoo", "-gbar", "-J1"}, search, false},  // the pipeline sees that every string occurs
        {{"-gfoo", "-g"}, lines, false},             // an empty grip keeps every line that is not empty
        {{"-gfoo", "-ga\nb"}, search, false},        // that line goes through the pipeline
        {{"-gfoo", "-gbar", "-G5"}, lines, false},
        {{"-gfoo", "-gbar", "-!1"}, lines, false},
        {{"-gfoo", "-t1", "-qa", "-rb", "-y2", "-N5", "-x7", "-#", "word"}, search, true},
        {{"-gfoo", "-!1"}, lines, false},
        {{"-gfoo", "-i5"}, lines, false},
        {{"-gfoo", "-x21"}, lines, false},
        {{"-gfoo", "-x0"}, lines, false},
        {{"-gfoo", "-#", "-#"}, lines, false},  // numbered by input lines
        {{"-gfoo", "-j9"}, lines, false},
        {{"-gfoo", "-(<"}, lines, false},
        {{"-gfoo", "-t3"}, lines, true},
        {{"-gfoo", "-uside"}, lines, false},
    };
    // The words of a case are joined into the failure message, as many rows begin with the same
    // option.
    for (const Case& c : cases) {
        const RunSettings s = settings_of(c.words);
        std::string name;
        for (const std::string& w : c.words) name += w + " ";
        EXPECT_EQ(s.read_plan.mode, c.mode) << name;
        EXPECT_EQ(s.read_plan.changes_lines, c.changes_lines) << name;
        EXPECT_EQ(s.read_plan.kept_lines_as_read, c.as_read) << name;
    }
    // Strings too many and too long for one pass go line by line; one
    // such string alone is searched as before.
    std::string every;
    // The string holds the codes 1 to 255 with an x in place of the line feed. A string with a
    // line feed would leave the block modes for that reason alone, as in a case above, and would
    // hide what is tested here.
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c == '\n' ? 'x' : c);
    std::vector<std::string> grips, words;
    // The number at the end makes the strings different. Each is 511 or 512 bytes long, so a
    // hundred of them come to about 51000 bytes.
    for (int k = 0; k < 100; ++k) {
        grips.push_back("-g" + every + every + std::to_string(k));
        words.push_back(every + every + std::to_string(k));
    }
    EXPECT_EQ(settings_of(grips).read_plan.mode, lines);
    EXPECT_EQ(settings_of(words).read_plan.mode, lines);
    // The same string alone still gets a block mode, so it is the number of such strings, and not
    // what they contain, that sends the run line by line.
    EXPECT_EQ(settings_of({grips[0]}).read_plan.mode, search);
    EXPECT_EQ(settings_of({words[0]}).read_plan.mode, drop);
}

// Whether a run's inputs are apart, so that they may be read on several
// threads: each option's tie to the inputs as the table gives it, the
// options counted over the run in their per-input forms, and filewise
// output with -V.
TEST(RunSettings, InputsApart) {
    struct Case {
        std::vector<std::string> words;
        bool apart;
    };
    // A count over the whole run ties the inputs together, and a negative value of the right
    // letter unties them: -N5 is tied, -N5 with -N-1 is not. Numbering follows the count it uses:
    // one -# numbers written lines and needs -N-1, while two number the lines read and need -i-1,
    // so -N-1 does not help there.
    const Case cases[] = {
        // Every input on its own; events and counts add up afterwards.
        {{}, true},
        {{"-gfoo", "-qa", "-rb", "-t1", "-T0", "-m*a*", "-l2", "-s1", "-dx", "-b> ", "-e<", "-w20", "-W1"}, true},
        {{"-gfoo", "-gbar", "-G3", "-J1", "-~baz", "-C1", "plain"}, true},
        {{"-x7", "-x20", "-X99", "-X1", "-.3", "-B#", "-E#", "-c"}, false},  // -c: the -: lines alone
        {{"-x20", "-X99", "-X1", "-.3", "-B#", "-E#"}, true},
        {{"-X3"}, true}, {{"-X4"}, true}, {{"-X5"}, true}, {{"-X6"}, true}, {{"-X7"}, true}, {{"-X11"}, true},
        {{"-y1", "-Y1", "-(<", "-)>", "-j9", "-+0", "-+1", "-V", "-^out"}, true},
        {{"-{3", "-X13", "-qa", "-rb"}, true},
        {{"-{4", "-X13", "-}.new", "-[.txt", "-]"}, true},
        {{"-{1"}, true},  // asks only where an output is there: a question then makes the run serial
        {{"-{0", "-[.TXT", "-].BAK"}, true},
        {{"-z440", "-Z100", "-&0", "-&0", "-&0", "-&0", "-&7"}, true},
        // Counted over the run, or in the per-input form.
        {{"-i3", "-I5"}, false}, {{"-i3", "-I5", "-i-1"}, true},
        {{"-o2"}, false}, {{"-o2", "-O-1"}, true},
        {{"-N5"}, false}, {{"-N5", "-N-1"}, true}, {{"-N0"}, false}, {{"-N0", "-N-1"}, true},
        {{"-b#", "-#"}, false}, {{"-b#", "-#", "-N-1"}, true},   // numbered by the lines written
        {{"-b#", "-#", "-#"}, false}, {{"-b#", "-#", "-#", "-i-1"}, true},  // by the lines read
        {{"-b#", "-#", "-#", "-N-1"}, false},
        // Carried from input to input, or asked at the terminal.
        {{"-pa"}, false}, {{"-Pb"}, false}, {{"-gfoo", "-!2"}, false}, {{"-y0"}, false}, {{"-y2"}, false},
        {{"-y-3"}, false}, {{"-Y0"}, false}, {{"-uside"}, false}, {{"-Uside"}, false}, {{"-:line"}, false},
        {{"-="}, false}, {{"-$YN"}, false},
        // The affixes of every line on standard error, whose failure ends the run.
        {{"-{3", "-X13", "-V", "-b>"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_of(c.words).read_plan.inputs_apart(), c.apart) << testing::PrintToString(c.words);
    }
    // Every letter's tie values are well formed.
    for (const OptionEntry& e : option_table()) {
        // Tie values are numbers compared with what the option was given, so an entry that depends
        // on them must be a number option and must list at least one. For other entries a filled
        // list would have no effect, and the check rejects it.
        if (e.inputs == InputTie::values) {
            EXPECT_EQ(e.mark, '#') << option_written(e);
            EXPECT_FALSE(e.tie_values.empty()) << option_written(e);
        } else {
            EXPECT_TRUE(e.tie_values.empty()) << option_written(e);
        }
    }
}

// Whether a run spreads its inputs over the workers: several inputs or a
// tree to walk, more than one worker, inputs apart, and no temporary file
// made inside a tree the run walks (TMPDIR, or /tmp without it, through
// links too).
TEST(RunSettings, SpreadChoice) {
    // A fake file system, so that the choice can be tested with names such as /elsewhere that need
    // not exist on the machine.
    fake::FakeSystem system;
    system.add_file("a.txt", "a\n");
    system.add_file("b.txt", "b\n");
    system.add_file("tree/x.txt", "x\n");
    system.add_directory("tree/tmp");
    system.add_directory("/elsewhere");
    // The link leads into the tree under a name that does not show it. A comparison of the names
    // alone would miss that, so the case with "into" expects the place behind the link to be
    // found.
    system.add_link("into", "/work/tree/tmp");
    struct Case {
        std::vector<std::string> words;
        std::size_t workers;
        std::optional<std::string> temp_dir;
        SpreadChoice choice;
        char tied_by;
    };
    using enum SpreadChoice;
    const std::vector<std::string> both = {"-fa.txt", "-fb.txt"};
    // Adds two inputs to the words, so that the outcome depends on the option under test and not
    // on there being a single input.
    auto with = [&](std::vector<std::string> words) {
        words.insert(words.end(), both.begin(), both.end());
        return words;
    };
    // The rows also fix which reason is given when several apply: one worker and one input come
    // before a tie, though tied_by still names the letter. A temporary directory blocks spreading
    // only when it is inside a walked tree and filewise output needs it; /work contains the tree
    // but does not lie in it, so that run spreads.
    const Case cases[] = {
        {both, 8, {}, spreads, 0},
        {both, 256, {}, spreads, 0},
        {both, 1, {}, one_worker, 0},
        {{}, 8, {}, one_input, 0},  // standard input
        {{"-fa.txt"}, 8, {}, one_input, 0},
        {{"-ftree"}, 8, {}, one_input, 0},  // not walked
        {{"-+0", "-ftree"}, 8, {}, spreads, 0},
        {{"-+0", "-fa.txt"}, 8, {}, one_input, 0},
        {{"-pa", "-fa.txt"}, 8, {}, one_input, 'p'},  // one input: the tie does not matter
        {with({"-pa"}), 8, {}, tied, 'p'},
        {with({"-i3", "-I5"}), 8, {}, tied, 'i'},
        {with({"-gfoo", "-!2"}), 8, {}, tied, '!'},
        {with({"-{3", "-X13", "-V", "-b>"}), 8, {}, tied, 'V'},
        {with({"-{3", "-X13", "-qa", "-rb"}), 8, {}, spreads, 0},
        {with({"-pa"}), 1, {}, one_worker, 'p'},
        // Filewise output over a walk, its temporary files elsewhere or not.
        {{"-{3", "-X13", "-+0", "-ftree"}, 8, {}, spreads, 0},
        {{"-{3", "-X13", "-+0", "-ftree"}, 8, "/elsewhere", spreads, 0},
        {{"-{3", "-X13", "-+0", "-ftree"}, 8, "tree/tmp", temp_in_tree, 0},
        {{"-{3", "-X13", "-+0", "-ftree"}, 8, "into", temp_in_tree, 0},
        {{"-{3", "-X13", "-+0", "-fa.txt", "-ftree"}, 8, "/work/tree", temp_in_tree, 0},
        {{"-{3", "-X13", "-+0", "-fa.txt", "-ftree"}, 8, "/work", spreads, 0},  // the tree is in it
        {{"-{3", "-X13", "-fa.txt", "-ftree"}, 8, "tree/tmp", spreads, 0},  // not walked
        {{"-+0", "-fa.txt", "-ftree"}, 8, "tree/tmp", spreads, 0},        // no temporary files
    };
    for (const Case& c : cases) {
        const RunSettings settings = settings_of(c.words);
        // Only the workers and the temporary directory vary from case to case; a case without a
        // directory stands for a run in which TMPDIR is not set.
        ProcessContext process;
        process.workers = c.workers;
        process.temp_dir = c.temp_dir;
        // The list is built on the same fake system that spread_choice then asks, so both see the
        // same files, directories and link.
        const List inputs = build_input_files(system, settings.input_names, settings.patterns);
        EXPECT_EQ(spread_choice(system, process, settings, inputs), c.choice)
            << testing::PrintToString(c.words) << " workers " << c.workers;
        EXPECT_EQ(settings.read_plan.tied_by, c.tied_by) << testing::PrintToString(c.words);
    }
}

// Every list the settings hold is released with them.
TEST(RunSettings, ReleasesEverything) {
    // Read before the settings exist, so that whatever they allocate has to be gone again at the
    // second reading.
    const std::int16_t before = alloc_level();
    {
        // The words fill many of the lists at once, among them names, patterns, pairs, markers
        // with their cycle, sounds and number lists, so that a block kept by one of them would
        // show in the level.
        RunSettings s =
            settings_of({"-fa-long-input-file-name.txt", "-qsearch-string-long", "-rreplacement-long",
                         "-pmarker-long-text-here", "-Pother-marker-long-text", "-:first-line-long-text",
                         "-Aeach-character-text-long", "-F//one-pattern.txt;two-pattern.txt", "-y-2", "-i3I5", "-l2L4",
                         "-z440", "-Z100", "-j1", "-j3", "-k32", "-+2", "plain-word-that-is-long"});
        // Makes sure that the settings hold counted blocks at this point. Without it the last
        // check would also pass if nothing had been counted at all.
        EXPECT_NE(alloc_level(), before);
    }
    EXPECT_EQ(alloc_level(), before);
}

}  // namespace
}  // namespace vx
