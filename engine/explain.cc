// A run read back to its user: the words one by one from the option
// table, then what the run would take, read and write, from its settings
// taken as the run takes them, the -^ files left closed.
#include "engine/explain.h"

#include "base/bytes.h"
#include "base/utf8.h"
#include "console/screen.h"
#include "engine/help.h"
#include "engine/settings.h"
#include "engine/spread.h"
#include "files/wildcard.h"
#include "options/option_store.h"
#include "options/range_list.h"
#include "options/shorthand.h"

namespace vx {

namespace {

// The letters whose text is a file name in which //# names a file of VXFILES.
constexpr std::string_view kShorthandLetters = "f^uU<";
// The indent of a value under an entry: the entry's own four blanks, then
// its description column.
constexpr std::string_view kValueIndent = "         ";

// A text in double quotes; a quote, a backslash and the control bytes are
// escaped, so that blanks at the ends show.
std::string quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // The byte is taken as unsigned because char may be signed: 0xC3, the first byte of a
        // UTF-8 letter, would then be negative, pass the test for control bytes and index kHex
        // before its start.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // Byte 0x1b comes out as \x1b, high half first. Bytes from 0x80 up go to the else
                // branch, so UTF-8 letters stay readable.
                if (b < 0x20 || b == 0x7f) {
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Used for the place of a file in VXFILES. A negative n has negative remainders, matches none of
// the tests and keeps "th".
std::string ordinal(long n) {
    const long tens = n % 100, ones = n % 10;
    const char* suffix = "th";
    // The last two digits are tested before the last one: 112 leaves 12 and stays "112th", while
    // 122 leaves 22, goes on to its last digit 2 and becomes "122nd".
    if (tens < 11 || tens > 13) {
        if (ones == 1) suffix = "st";
        else if (ones == 2) suffix = "nd";
        else if (ones == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// Why the word is no option word, from the byte at p that makes it none.
std::string fault_reason(std::string_view word, std::size_t p) {
    // p must lie inside the word. It counts from 0, the place told to the user from 1, so p = 2
    // reads "at place 3".
    const char c = word[p];
    const std::string place = " at place " + std::to_string(p + 1);
    if (c >= '0' && c <= '9') return std::string("the digit ") + c + place + " follows no number letter";
    if (c == '-') return "the -" + place + " does not stand right after a number letter";
    if (c == ' ') return "the blank" + place + " is no option letter";
    return quoted(std::string_view(&c, 1)) + place + " is no option letter";
}

// The number as written, in the form std::to_string gives: a '-' only
// before a number that is not 0, no leading zeros, "0" for no digits.
std::string number_as_written(std::string_view written) {
    // The work is done on the text, not on a number, so a run of digits too long for an integer
    // type is still shown in full. "-007" loses its sign, then its zeros, and gets the sign back:
    // "-7".
    const bool negative = written.starts_with('-');
    if (negative) written.remove_prefix(1);
    while (written.size() > 1 && written.front() == '0') written.remove_prefix(1);
    // A lone "-" is empty by now and "-0" is down to "0"; both return here, before the sign could
    // be put back.
    if (written.empty() || written == "0") return "0";
    return (negative ? "-" : "") + std::string(written);
}

// Adds at most one line under the entry, chosen by the mark: 0 is an option without a value and
// adds nothing, '*' is a text, and any other mark is a number.
void explain_value(std::string& out, const WordOption& o, const OptionEntry& e, const List& shorthand_files) {
    if (e.mark == 0) return;
    out += kValueIndent;
    if (e.mark == '*') {
        if (o.written.empty()) {
            out += "text: none\n";
            return;
        }
        out += "text " + quoted(o.written);
        if (kShorthandLetters.find(o.letter) != std::string_view::npos && o.written.starts_with("//")) {
            List name;
            // resolve_shorthand works on a list, so the one name is wrapped in a list of its own
            // and the resolved name is read back from its front node.
            name.push_back(make_node(o.written));
            if (resolve_shorthand(name, shorthand_files)) {
                // The number as resolve_shorthand reads it.
                out += ", the " + ordinal(read_number16(o.written.substr(2))) +
                       " file of VXFILES: " + quoted(name.front().text);
            } else {
                out += " (no file of VXFILES: the name stays as written)";
            }
        }
        // This comes after the shorthand part, so a -< text that begins with // first tells which
        // file it names and then what becomes of its lines.
        if (o.letter == '<') out += ": its lines run as command lines after this run";
        out += '\n';
        return;
    }
    const std::string taken = std::to_string(o.value);
    // Both numbers are compared as text in the same form. A written 007 equals a taken 7 and gets
    // no remark; a written 65537 differs from its low 16 bits, 1, and the difference is told.
    const std::string written = number_as_written(o.written);
    out += "number " + written;
    // Tested first, because number_as_written turns both of these into "0", which would otherwise
    // look like a number the user had typed.
    if (o.written.empty() || o.written == "-") out += " (no digits)";
    else if (written != taken) out += ", taken as " + taken + " (a number keeps its low 16 bits)";
    // A value can be read correctly and still have no effect for this letter; the accepted values
    // are then listed from the same entry.
    if (!value_counts(e, o.value)) {
        out += ": does nothing, -" + std::string(e.letters) + " takes " + values_in_words(e);
    }
    out += '\n';
}

// On-ranges as "3 to 7, 10 to the end"; all lines or positions when empty.
std::string ranges_in_words(const List& ranges) {
    if (ranges.empty()) return "all";
    std::string out;
    for (const ListNode& r : ranges) {
        if (!out.empty()) out += ", ";
        const std::int16_t first = range_first(r), last = range_last(r);
        out += std::to_string(first) + " to ";
        // A last of -1 marks a range without an upper end, so first 10 and last -1 read "10 to the
        // end".
        out += last == -1 ? std::string("the end") : std::to_string(last);
    }
    return out;
}

bool letters_given(const List& options, std::string_view letters) { return !filter_letters(options, letters).empty(); }

// Works from a table of on and off letters, one row for each kind of range. The per_input flag
// comes from the settings for the two rows whose count can start again in each input, and is false
// for the others.
void explain_ranges(std::string& out, const OptionStore& store, const RunSettings& s) {
    const List& numbers = store.number_options;
    struct Pair {
        char on, off;
        const char* what;
        bool per_input;
    };
    const Pair pairs[] = {
        {'i', 'I', "input lines taken", s.selection.count_input_per_file},
        {'l', 'L', "letters kept", false},
        {'s', 'S', "words kept", false},
        {'o', 'O', "passed lines written", s.output.count_per_input},
    };
    for (const Pair& p : pairs) {
        // The closing '\0' is needed: the array is passed on as a C string, whose length is found
        // by looking for that byte.
        const char letters[] = {p.on, p.off, '\0'};
        // A row with neither of its letters given is left out, so "all" appears only when one of
        // them was given and the range list still came out empty.
        if (!letters_given(numbers, letters)) continue;
        out += std::string("  ") + p.what + ": " + ranges_in_words(range_list(numbers, p.on, p.off, false));
        if (p.per_input) out += ", counted in each input file";
        out += '\n';
    }
}

// The string options after the -/ characters went into them.
void explain_char_codes(std::string& out, const OptionStore& store, const Words& words, std::size_t n) {
    bool codes = false;
    // The option words are searched again because the question is whether a -/ was typed. Word 0
    // is skipped, and the second test keeps the index inside the list should n be larger than it.
    for (std::size_t i = 1; i <= n && i < words.size(); ++i) {
        for (const WordOption& o : options_in_word(words[i])) codes = codes || o.letter == '/';
    }
    // Without a -/ the texts are those already shown under their words, so repeating them would
    // tell nothing new.
    if (!codes) return;
    out += "  texts with the -/ characters in them:";
    for (const ListNode& t : store.string_options) out += std::string(" -") + t.key + quoted(t.text);
    out += '\n';
}

std::string input_state(platform::System& system, const ListNode& input, const RunSettings& s) {
    const std::string_view name = input.text;
    // The masks are asked before the file system, so a name they leave out is not looked up and is
    // reported as left out even if it does not exist.
    if (!admit_input_name(name, s.include_masks, s.exclude_masks)) return "left out by the -* and -` masks";
    const std::optional<platform::FileStatus> st = system.status(name);
    if (!st)
        return s.descend ? "not found: passed over (nor is it a directory -+0 could walk into)"
                         : "not found: passed over";
    // Regular files and directories return from inside the switch; the other kinds leave it for
    // the last line, where the origin of the name decides.
    switch (st->kind) {
        case platform::FileKind::regular: return "a file";
        case platform::FileKind::directory:
            return s.descend ? "a directory: -+0 walks into it, and reads the names it finds there"
                             : "a directory: it does not open, and is passed over (-+0 walks into one)";
        case platform::FileKind::link:  // status follows links: none is reported
        case platform::FileKind::other: break;
    }
    // A FIFO, socket or device is read only when -f named it; one that the -F patterns came upon
    // is passed over.
    return input.key == kFoundName ? "no regular file: passed over" : "a FIFO, socket or device: read as it is";
}

// The order of the tests matters: the -: lines are told first, as they can stand beside other
// input, then -c ends the list, then an empty list is explained, and only then are the inputs
// named one by one.
void explain_inputs(std::string& out, platform::System& system, const RunSettings& s, const List& inputs) {
    out += "  reads:\n";
    if (!s.colon_lines.empty()) {
        out += "    the " + std::to_string(s.colon_lines.size()) + " -: line";
        out += s.colon_lines.size() == 1 ? "\n" : "s\n";
    }
    // Returns before the inputs are looked at, so names given beside -c are not listed.
    if (s.colon_only()) {
        out += "    no input: -c takes only the -: lines\n";
        return;
    }
    // An empty list has two meanings. Patterns that found nothing must not fall back to standard
    // input; without any patterns standard input is what the run reads.
    if (inputs.empty()) {
        if (s.patterns_given) {
            out += "    no standard input: the -F patterns found nothing\n";
            return;
        }
        out += "    standard input";
        if (system.standard_file(platform::StandardFile::input).is_terminal()) {
            out += " (a terminal: the lines typed, up to Ctrl-D)";
        }
        out += '\n';
        return;
    }
    for (const ListNode& input : inputs) {
        // An empty name stands for standard input and has to be caught here, before input_state
        // would ask the file system for it.
        if (input.text.empty()) {
            out += "    standard input (-f with no name)\n";
            continue;
        }
        out += "    " + quoted(input.text) + (input.key == kFoundName ? " (found by -F): " : " (-f): ");
        out += input_state(system, input, s) + "\n";
    }
}

std::string read_plan_in_words(const RunSettings& s) {
    switch (s.read_plan.mode) {
        case ReadMode::blocks: return "whole blocks are copied: no option looks at a line";
        case ReadMode::byte_map:
            if (s.read_plan.case_by_letters) {
                return "whole blocks through a byte map, each ASCII byte changed on its own and the other UTF-8 "
                       "letters put in their case";
            }
            return "whole blocks through a byte map: each byte is changed on its own";
        case ReadMode::block_search:
            // front() needs a list that is not empty, so the block_search mode may only be set
            // along with at least one grip text. The block_drop mode below needs the same of
            // nongrips.
            return "blocks are searched for " + quoted(s.selection.grips.front().text) +
                   ": a line without it is dropped unseen";
        case ReadMode::block_drop:
            return "blocks are searched for " + quoted(s.selection.nongrips.front().text) +
                   ": a line with it is dropped, the others are written as read";
        case ReadMode::lines: break;
    }
    return "line by line, through every stage that is on";
}

// Returns a view into the environment's own strings, which must outlive it. A name that is not
// there and one with nothing after its '=' both give an empty view.
std::string_view environment_value(const std::vector<std::string>& environment, std::string_view name) {
    std::string_view value;
    for (std::string_view e : environment) {
        // The '=' must follow the name at once, so VXENV2=x does not match VXENV. The size test
        // comes first to keep that index inside the entry. The loop goes on after a match, so the
        // last of several entries counts.
        if (e.size() > name.size() && e.starts_with(name) && e[name.size()] == '=') value = e.substr(name.size() + 1);
    }
    return value;
}

// The four destinations exclude each other and are tried in order: environment editing, filewise
// output, the -^ names, standard output. The first that applies is told and returns, so a -^ name
// given beside filewise output is not mentioned.
void explain_output(std::string& out, const OptionStore& store, const RunSettings& s,
                    const std::vector<std::string>& environment) {
    if (s.environment_editing) {
        const std::string_view block = environment_value(environment, "VXENV");
        out += "  writes no lines: each is an edit of the environment block";
        out += block.empty() ? std::string(", but VXENV is not set: every edit fails")
                             : std::string(" in ") + quoted(block) + " (not made here)";
        out += '\n';
        return;
    }
    if (s.filewise) {
        // Modes above 4 act as mode 3.
        const std::int16_t mode = s.filewise->mode;
        // Indexed by mode, from 0 to 4. The first row must stay the renaming one, and the lookup
        // below gives the text of row 3 to any larger mode.
        static constexpr const char* kModes[] = {
            "each input is renamed", "one output file for each input",
            "one output file for each input, its directories made", "one output file for each input, without asking",
            "one output file for each input, its directories made, without asking"};
        out += std::string("  writes ") + kModes[mode > 4 ? 3 : mode] + " (-{" + std::to_string(mode) + ")\n";
        // The largest -{ number typed is compared with the mode in the settings. If 3 was typed
        // and the settings hold 1, the note reads "-{3 is taken as -{1".
        const std::int16_t largest = list_extreme(filter_letter(store.number_options, '{'), true);
        if (largest != mode) {
            out += "    note: -{" + std::to_string(largest) + " is taken as -{" + std::to_string(mode) +
                   ": -{3 and -{4 need -X13\n";
        }
        return;
    }
    if (!s.output_names.empty()) {
        out += s.append_output ? "  appends to" : "  writes to";
        out += " the first -^ file that opens:";
        // The names keep their order in the list, because the first one that opens gets the
        // output.
        for (const ListNode& n : s.output_names) out += " " + quoted(n.text);
        out += " (none is opened here)\n";
        return;
    }
    out += "  writes to standard output\n";
}

// For a run of several inputs: how many workers it uses (VXTHREADS) and
// whether its inputs are spread over them; why not when not, the inputs
// then taken one after another on the run's own thread.
void explain_workers(std::string& out, platform::System& system, const ProcessContext& process,
                     const RunSettings& s, const List& inputs) {
    const SpreadChoice choice = spread_choice(system, process, s, inputs);
    // With one input there is nothing to spread. This leaves before the heading is written, as the
    // case inside the switch would come too late for that.
    if (choice == SpreadChoice::one_input) return;
    out += "  workers: ";
    switch (choice) {
        case SpreadChoice::spreads:
            out += std::to_string(process.workers) +
                   " (VXTHREADS): the inputs are spread over them, each stream written in their order\n";
            return;
        case SpreadChoice::one_worker: out += "none, only one (VXTHREADS): one input after another\n"; return;
        case SpreadChoice::tied:
            out += std::string("none, -") + s.read_plan.tied_by + " ties the inputs to each other\n";
            return;
        case SpreadChoice::one_input: return;
        case SpreadChoice::temp_in_tree: out += "none, the temporary files are made inside the tree walked\n"; return;
    }
}

void explain_console(std::string& out, const RunSettings& s) {
    if (s.key_requested) out += "  asks for a key (-$) when it runs, not here\n";
    if (!s.sounds.empty()) {
        out += "  plays " + std::to_string(s.sounds.size()) + (s.sounds.size() == 1 ? " note" : " notes") +
               " (-z -Z) when it runs, not here\n";
    }
    if (has_screen_actions(s.console)) out += "  does its -& screen actions when it runs, not here\n";
}

// The lines of an entry of the option list, indented under a word.
void explain_entry(std::string& out, const OptionEntry& e) {
    // The text is held in a variable because rest is only a view into it and would dangle if it
    // pointed into a temporary.
    const std::string text = option_entry_text(e);
    std::string_view rest = text;
    while (!rest.empty()) {
        // Every line, the last one too, must end in a line feed, as option_entry_text makes them.
        // If none were found, nl + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        const std::size_t nl = rest.find('\n');
        out += "    ";
        out += rest.substr(0, nl + 1);
        rest.remove_prefix(nl + 1);
    }
}

// The words of the run, one by one: the options of each option word with
// their entries and values, the plain words, and the likely mistakes.
void explain_words(std::string& out, platform::System& system, const Words& words, std::size_t n,
                   const OptionStore& store, const List& shorthand_files) {
    // How a plain word drops lines: -C1 ignores case, -J2 drops only lines
    // that hold all of them (C0 and J0 hold both).
    const List c = filter_letter(store.number_options, 'C'), j = filter_letter(store.number_options, 'J');
    const bool nocase = list_has_value(c, 0) || list_has_value(c, 1);
    const bool all = list_has_value(j, 0) || list_has_value(j, 2);
    std::string drops = ", a plain word: a line that contains it";
    if (nocase) drops += " in any case";
    drops += all ? " and every other plain word and -~ text is dropped\n" : " is dropped\n";
    // What a note about the last option word already suggested.
    std::string suggested;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        out += "  word " + std::to_string(i) + ": " + shell_word(w);
        // n splits the list: words 1 to n hold options, the rest are plain words and are handled
        // after the continue.
        if (i <= n) {
            out += '\n';
            const std::vector<WordOption> options = options_in_word(w);
            if (options.empty()) out += "    no option: a lone dash\n";
            for (const WordOption& o : options) {
                // Every letter a word can hold, and the end mark, has its entry.
                const OptionEntry& e = *option_entry(o.letter);
                explain_entry(out, e);
                explain_value(out, o, e, shorthand_files);
            }
            // A text letter at the end of the last option word with nothing
            // after it: the plain word that follows was likely meant as its text.
            if (i == n && i + 1 < words.size() && !options.empty() && is_string_letter(options.back().letter) &&
                options.back().written.empty()) {
                // For the words -f and a.txt this becomes -fa.txt. It is remembered because the
                // next word, a.txt, may name a file and would otherwise bring up the same advice a
                // second time.
                suggested = w + words[i + 1];
                out += std::string("    note: -") + options.back().letter +
                       " takes the rest of its own word, here nothing, and " + shell_word(words[i + 1]) +
                       " is a plain word: did you mean " + shell_word(suggested) + "?\n";
            }
            continue;
        }
        out += drops;
        if (i == n + 1) {
            // Only the first plain word can be a failed option word, since the options ended at
            // it. A fault at byte 0 means that not even its start fits, so it is no mistyped
            // option and gets no note.
            if (const std::optional<std::size_t> p = option_word_fault(w); p && *p > 0) {
                out += "    note: no option word, as " + fault_reason(w, *p) +
                       "; it and every word after it are plain words\n";
            }
        } else if (w.starts_with('-')) {
            // A later word with a dash may be well formed, so no faulty byte is looked for: its
            // place after a plain word is reason enough.
            out += "    note: no option: options stand before the first plain word\n";
        }
        if (names_a_file(system, w) && suggested != "-f" + w) {
            out += "    note: " + shell_word(w) + " names a file here: did you mean " + shell_word("-f" + w) + "?\n";
        }
    }
}

}  // namespace

std::string shell_word(std::string_view word) {
    // The empty word starts as not plain and comes out as '', since without quotes a shell would
    // drop it.
    bool plain = !word.empty();
    for (const char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-_./=:@%+,^").find(c) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain) return std::string(word);
    std::string out = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, a quote is added
        // behind a backslash, and the quoting is opened again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

bool names_a_file(platform::System& system, std::string_view word) {
    // An empty word is answered without asking the system. Below, a name without a status and one
    // that is a directory or a device both count as no file.
    if (word.empty()) return false;
    const std::optional<platform::FileStatus> st = system.status(word);
    return st && st->kind == platform::FileKind::regular;
}

std::string plain_word_file_hint(std::string_view word) {
    const std::string w(word);
    return w + " is a word whose lines are dropped; standard input is read (-f" + w + " reads the file)";
}

// Collects the text in the order in which the run decides things, and returns early where the run
// would end early. Its one lasting effect on process is the line width.
std::string explain_run(platform::System& system, ProcessContext& process, const Words& words,
                        const std::vector<std::string>& environment) {
    std::string out;
    const std::size_t n = option_word_count(words);
    // The store has to be built before the words are explained: explain_words reads the -C and -J
    // numbers from it to say how a plain word drops lines.
    const OptionStore store = build_option_store(words, n);
    explain_words(out, system, words, n, store, process.shorthand_files);

    // Help is decided before the width is taken, so a run that only shows help leaves the width in
    // process as it was.
    switch (decide_help(words, n)) {
        case HelpLevel::usage: return out + "  shows the usage text and ends: it reads nothing\n";
        case HelpLevel::option_list:
            return out + "  shows the usage text and the option list (-H) and ends: it reads nothing\n";
        case HelpLevel::manual: return out + "  shows the manual message (-hH) and ends: it reads nothing\n";
        case HelpLevel::none: break;
    }

    // The width of -j is taken as the run takes it: it holds for the runs
    // and option-file lines after this one too.
    const std::int16_t width_before = process.max_line_width;
    if (const std::optional<std::int16_t> width = line_width_of(store.number_options)) process.max_line_width = *width;
    // A -j that repeats the width already in force changes nothing and is not reported.
    if (process.max_line_width != width_before) {
        out += "  line width: " + std::to_string(process.line_width()) +
               " bytes, a longer line is cut (-j); it stays for the runs after this one\n";
    }
    // Comes after the width on purpose: a -v run keeps its -j for the runs that follow, although
    // it reads nothing.
    if (view_requested(store)) return out + "  shows how its words were understood (-v) and ends: it reads nothing\n";

    const RunSettings s = take_settings(store, words, n, process.shorthand_files, process.letters);
    explain_char_codes(out, store, words, n);
    explain_ranges(out, store, s);
    // The list is built once and handed to both the input and the worker lines, so the two speak
    // of the same files.
    const List inputs = build_input_files(system, s.input_names, s.patterns);
    explain_inputs(out, system, s, inputs);
    // With only the -: lines to take, no input is read, and a read plan or a number of workers
    // would have nothing to apply to.
    if (!s.colon_only()) {
        out += "  read plan: " + read_plan_in_words(s) + "\n";
        explain_workers(out, system, process, s, inputs);
    }
    explain_output(out, store, s, environment);
    explain_console(out, s);
    return out;
}

}  // namespace vx
