// The one table of the options: for each letter its value mark, what it
// does to the lines of a run, its description as the help shows it and the
// mark of the options that need the console or VXENV. The letter classes, the help's option list, the read-path
// choice of a run and the manual page are all made from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// What an option letter does to the lines of a run, for the choice of how
// the run reads its input (engine/read_plan).
enum class LinePath : unsigned char {
    untouched,   // never looks at a line: every read path holds
    byte_map,    // with the values 0 to 2 changes bytes one for one, whatever the line
    after_grip,  // acts only on lines a grip keeps, or on the output and the run's end
    every_line,  // looks at every line read (a range, a marker, a cut before the grip, a side line)
};

struct OptionEntry {
    std::string_view letters;      // "a", "hH", "`": the letter or letters after the dash
    char mark;                     // '#' a number, '*' a text, '?' a number after a char, 0 none
    bool needs_console;            // needs the console or VXENV: '+' before the description
    LinePath path;                 // what the letter does to lines
    bool rewrites;                 // some value may change the bytes of a line
    std::string_view description;  // lines separated by '\n', continuation lines unindented
    // For a number letter of which only some values do anything: those
    // values, as numbers and ranges a-b separated by blanks, "<0" for every
    // value below 0. Empty: every value counts.
    std::string_view values = {};
};

// The entries in the order of the help's option list.
inline constexpr OptionEntry kOptions[] = {
    {"a", 0, false, LinePath::after_grip, true, "absorb consecutive spaces"},
    {"A", '*', false, LinePath::after_grip, true,
     "put text * before every character of a line; with -/255A?* the char ?\n"
     "in * stands for the character itself"},
    {"b", '*', false, LinePath::after_grip, false, "put text * before every output line (a leading # is the number, -#?)"},
    {"B", '*', false, LinePath::after_grip, false, "write text * before the first output (a leading # is the number, -#?)"},
    {"c", '#', false, LinePath::untouched, false,
     "read only the -:* lines, no input; 1=also write the program's directory,\n"
     "2=also write the program's path", "0-2"},
    {"C", '#', false, LinePath::after_grip, false, "ignore case: 1=-~* and cmd strings, 2=-dD*, 3=-m*, 0=all three", "0-3"},
    {"d", '*', false, LinePath::every_line, false, "left delimiter: keep the piece after it (pairs with -D*, see -n#)"},
    {"D", '*', false, LinePath::every_line, false, "right delimiter: keep the piece before it (pairs with -d*)"},
    {"e", '*', false, LinePath::after_grip, false, "put text * after every output line (a leading # is the number, -#?)"},
    {"E", '*', false, LinePath::after_grip, false, "write text * at the end of the run (a leading # is the number, -#?)"},
    {"f", '*', false, LinePath::untouched, false, "read input file * (//# is the #th file of VXFILES)"},
    {"F", '*', false, LinePath::untouched, false,
     "read every file whose name matches the wild-card pattern *;\n"
     "-F//a;b gives the patterns a and b"},
    {"g", '*', false, LinePath::every_line, false, "grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)"},
    {"G", '#', false, LinePath::after_grip, false,
     "compare mode of -g*: 0=line equals 1=line contains 2,3=as 0,1 ignoring\n"
     "case 4,5=as 2,3 with blanks normalised 10-15=as 0-5 with ? and * wild"},
    {"h", 0, false, LinePath::untouched, false, "simple help"},
    {"H", 0, false, LinePath::untouched, false, "more help: this list of options"},
    {"hH", 0, false, LinePath::untouched, false, "manual"},
    {"i", '#', false, LinePath::every_line, false, "input on from line # (pairs with -I#; a value below 0 counts per file)"},
    {"I", '#', false, LinePath::every_line, false, "input off after line # (-i3I7 takes input lines 3 to 7)"},
    {"j", '#', false, LinePath::untouched, false,
     "1,2=each -qr* pair everywhere/at line start 3,4=the same for -QR*\n"
     "6,7,8=replace whole words only, 3 strictnesses 9=replace gripped lines\n"
     "only, -g* marks 10-19=line width 2978*(#-9) -#=line width #\n"
     "20-28=case/echo/esc/beep/0char/0clrb/loop/wait/0extkey (cf -$*)", "<0 1-4 6-28"},
    {"J", '#', false, LinePath::after_grip, false, "all must occur: 1=every -g* 2=every -~* and cmd string 0=both", "0-2"},
    {"k", '#', false, LinePath::after_grip, false, "char code of a mark needed on both sides of a -m* match (-k0: none)"},
    {"K", '#', false, LinePath::after_grip, false, "char code of the mark kept before each -m* match (-K0: none)"},
    {"l", '#', false, LinePath::every_line, true, "letters on from position # (pairs with -L#)"},
    {"L", '#', false, LinePath::every_line, true, "letters off after position # (-l3L5 keeps letters 3 to 5)"},
    {"m", '*', false, LinePath::after_grip, true, "mask: keep only the parts of a line that match * (see -kK#, -C3)"},
    {"M", '#', false, LinePath::after_grip, false, "compare mode of the -pP* markers, as -G#"},
    {"n", '#', false, LinePath::after_grip, false, "delimiters -dD*: 0=search from the line's end 1=keep the delimiters", "0-1"},
    {"N", '#', false, LinePath::after_grip, false, "write at most # lines (a value below 0 counts per input file)"},
    {"o", '#', false, LinePath::after_grip, false, "output on from passed line # (pairs with -O#; below 0 per file)"},
    {"O", '#', false, LinePath::after_grip, false, "output off after passed line # (-o2O3 writes passed lines 2 and 3)"},
    {"p", '*', false, LinePath::every_line, false, "switch the input on after a line that matches marker *"},
    {"P", '*', false, LinePath::every_line, false, "switch the input off at a line that matches marker * (see -M#, -+2)"},
    {"q", '*', false, LinePath::after_grip, true, "replace search string * by the -r* in the same place (case counts)"},
    {"Q", '*', false, LinePath::after_grip, true, "replace search string * by the -R* in the same place (case ignored)"},
    {"r", '*', false, LinePath::after_grip, true, "replacement for the -q* in the same place"},
    {"R", '*', false, LinePath::after_grip, true, "replacement for the -Q* in the same place"},
    {"s", '#', false, LinePath::every_line, true, "words on from word # (pairs with -S#)"},
    {"S", '#', false, LinePath::every_line, true, "words off after word # (-s2S3 keeps words 2 and 3)"},
    {"t", '#', false, LinePath::byte_map, true, "0=tabs to blanks 1=upper case 2=lower case 3=reverse every line", "0-3"},
    {"T", '#', false, LinePath::after_grip, true, "trim blanks: 0=at both ends 1=leading 2=trailing", "0-2"},
    {"u", '*', false, LinePath::every_line, false, "file whose lines are put left of the input lines, one for one"},
    {"U", '*', false, LinePath::every_line, false, "file whose lines are put right of the input lines (see -+3)"},
    {"v", 0, false, LinePath::untouched, false, "show how the command line was understood, then stop"},
    {"V", 0, false, LinePath::untouched, false, "write the -bBeE* texts, the -c# path and the -$* echo to stderr"},
    {"w", '#', false, LinePath::after_grip, false, "output width #: longer lines are wrapped (not with -uU*)"},
    {"W", '#', false, LinePath::after_grip, false, "width modes: 1=protect words 2=pad and wrap 3=pad, never wrap 0=1+2", "0-3"},
    {"x", '#', false, LinePath::after_grip, false,
     "exitcode=2 on event #: 0=all 1=empty 2=pP 3=lL 4=sS 5=dD 6=qrQR 7=g 8=m\n"
     "9=t 10=T 11=Y 12=a 13=A 14=N 15=y 16=~/cmd 17=env(=) 18=match via\n"
     "-fF*` 19=18+truefiles 20=exitcode is the line count (cf -#?) 21=!", "0-21"},
    {"X", '#', false, LinePath::after_grip, false,
     "messages: 1=no warnings 2=no names 3,4=headers to stderr/output\n"
     "5,6=as 3,4 listing every input 7=MATCHED: names 8=bare names\n"
     "9,10=only unopened/opened 11=scan lines 12=no rename messages\n"
     "13=allow -{3 and -{4 99=memory report 0=1+2", "0-13 99"},
    {"y", '#', false, LinePath::after_grip, false,
     "0=drop a blank line after a blank line 1=drop all blank lines 2=drop a\n"
     "line equal to the one before; a value -# compares from word #", "<0 0-2"},
    {"Y", '#', false, LinePath::after_grip, true, "1=all input as one line 0=every paragraph as one line", "0-1"},
    {"z", '#', true, LinePath::untouched, false, "sound frequency after -B* (+=needs the console)"},
    {"Z", '#', true, LinePath::untouched, false, "sound duration in ms, paired with the -z# in the same place"},
    {"@", 0, false, LinePath::untouched, false, "this is the last option word; the words after it are plain strings"},
    {"#", '?', false, LinePath::after_grip, false,
     "number a leading # in -bBeE*: ? plus the output line number, given twice\n"
     "(or an even number of times) ? plus the input line number; ? is summed"},
    {"/", '#', false, LinePath::untouched, false, "put the character of code # into the neighbouring string option"},
    {"{", '#', false, LinePath::untouched, false,
     "one output per input file: 0=rename 1=write 2=write, make directories\n"
     "3,4=as 1,2 without prompts (with -X13); a value -# drops # directories", "<0 0-4"},
    {"}", '*', false, LinePath::untouched, false, "output name parts: -}a -}b makes a + input name + b"},
    {"[", '*', false, LinePath::untouched, false, "text in the input name replaced to make the output name"},
    {"]", '*', false, LinePath::untouched, false, "replacement for the -[* in the same place"},
    {"+", '#', false, LinePath::untouched, false,
     "0=descend into names that do not open 1=append to output files\n"
     "2=the -pP* markers repeat 3=side files start over at their end", "0-3"},
    {"^", '*', false, LinePath::untouched, false, "output file * (the first that opens; //# is the #th file of VXFILES)"},
    {":", '*', false, LinePath::untouched, false, "line * processed before any input"},
    {".", '#', false, LinePath::untouched, false, "exit code # (all values summed), whatever happened"},
    {"~", '*', false, LinePath::after_grip, false, "drop the lines that contain * (as the plain strings after the options)"},
    {"<", '*', false, LinePath::untouched, false, "run the command lines of file *, one per line"},
    {";", '*', false, LinePath::untouched, false, "end of a run: the next run starts after this word"},
    {"*", '*', false, LinePath::untouched, false, "include mask: read only the input names that match *"},
    {"`", '*', false, LinePath::untouched, false, "exclude mask: read none of the input names that match *"},
    {"!", '#', false, LinePath::every_line, false, "also keep the # lines after every gripped line"},
    {"(", '*', false, LinePath::every_line, false, "text written before every gripped line (-g* then marks lines)"},
    {")", '*', false, LinePath::every_line, false, "text written after every gripped line"},
    {"=", '#', true, LinePath::after_grip, false,
     "setenv: output lines a=b set a, a= delete a, =a show a, = list, ==\n"
     "delete all; 0=check the values 1=no check"},
    {"&", '#', true, LinePath::untouched, false,
     "timeout/beep/flash/key/^C/col/row/clrline/deline/insline/clrscr/scrmode,\n"
     "one value per -&# in this order"},
    {"$", '*', true, LinePath::untouched, false,
     "exitcode=kbd key: the place of the typed key in * (-$* overrides -x0-19)"},
};

std::span<const OptionEntry> option_table();

// The option as written in the list: a dash, the letters, the mark.
std::string option_written(const OptionEntry& e);

// One item of an entry's values: the numbers from first to last.
struct ValueSpan {
    std::int32_t first, last;
};

// The items of an entry's values in their order ("<0" spans -32768 to
// -1); none when the text is not well formed. Empty for an entry whose
// every value counts.
std::optional<std::vector<ValueSpan>> value_spans(const OptionEntry& e);

// Whether the value does something: it lies in one of the entry's values,
// or the entry has none.
bool value_counts(const OptionEntry& e, std::int16_t value);

// The entry's values in words: "0 to 3", "values below 0, 1 to 4 and 6 to 28".
std::string values_in_words(const OptionEntry& e);

// The three classes of option letters: flags take no value, number
// letters take the number written directly after them, string letters take
// the rest of the word. "@" (the end mark) and every other byte: none.
enum class LetterClass : unsigned char { none, flag, number, string };

namespace detail {

// One entry per byte: the class its own table entry gives the letter.
consteval std::array<LetterClass, 256> make_letter_classes() {
    std::array<LetterClass, 256> classes{};
    for (const OptionEntry& e : kOptions) {
        if (e.letters.size() != 1 || e.letters[0] == '@') continue;
        const auto c = static_cast<unsigned char>(e.letters[0]);
        classes[c] = e.mark == '*' ? LetterClass::string : e.mark == 0 ? LetterClass::flag : LetterClass::number;
    }
    return classes;
}

// The entry of each letter; the manual's "hH" and the end mark have none.
consteval std::array<const OptionEntry*, 256> make_letter_entries() {
    std::array<const OptionEntry*, 256> entries{};
    for (const OptionEntry& e : kOptions) {
        if (e.letters.size() == 1) entries[static_cast<unsigned char>(e.letters[0])] = &e;
    }
    return entries;
}

struct LetterSet {
    std::array<char, 64> bytes{};
    std::size_t size = 0;
};

consteval LetterSet letters_of(LetterClass wanted) {
    LetterSet set;
    const std::array<LetterClass, 256> classes = make_letter_classes();
    for (const OptionEntry& e : kOptions) {
        if (e.letters.size() == 1 && classes[static_cast<unsigned char>(e.letters[0])] == wanted) {
            set.bytes[set.size++] = e.letters[0];
        }
    }
    return set;
}

inline constexpr std::array<LetterClass, 256> kLetterClasses = make_letter_classes();
inline constexpr std::array<const OptionEntry*, 256> kLetterEntries = make_letter_entries();
inline constexpr LetterSet kFlagSet = letters_of(LetterClass::flag);
inline constexpr LetterSet kNumberSet = letters_of(LetterClass::number);
inline constexpr LetterSet kStringSet = letters_of(LetterClass::string);

}  // namespace detail

inline LetterClass letter_class(char c) { return detail::kLetterClasses[static_cast<unsigned char>(c)]; }

// The table entry of an option letter; null for a byte that is none.
inline const OptionEntry* option_entry(char c) { return detail::kLetterEntries[static_cast<unsigned char>(c)]; }

// Each class as a set of letters, in table order.
inline constexpr std::string_view flag_letters{detail::kFlagSet.bytes.data(), detail::kFlagSet.size};
inline constexpr std::string_view number_letters{detail::kNumberSet.bytes.data(), detail::kNumberSet.size};
inline constexpr std::string_view string_letters{detail::kStringSet.bytes.data(), detail::kStringSet.size};

}  // namespace vx
