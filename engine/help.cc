// The help decision, the help texts, the parameter view and the memory report.
#include "engine/help.h"

#include "base/bytes.h"
#include "base/memory.h"
#include "files/line_reader.h"
#include "options/option_table.h"
#include "options/shorthand.h"
#include "platform/stream.h"

namespace vx {

namespace {

// The description column of the option list, counted from 1.
constexpr std::size_t kDescriptionColumn = 6;

// printf's "%2d": right-aligned in two places.
std::string number_in_two(long v) {
    std::string s = std::to_string(v);
    // The size test also guards the subtraction, which is unsigned and would wrap for three
    // digits. 7 becomes " 7", while 123 stays whole.
    if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
    return s;
}

// The three underscores stand directly after the word, so that blanks at its end can be seen: word
// 3 with one blank at its end reads " (  3 ) -a ___".
void write_numbered_words(std::string& out, long number, std::string_view word) {
    out += "\n ( ";
    out += number_in_two(number);
    out += " ) ";
    out += word;
    out += "___";
}

}  // namespace

bool help_word_present(const Words& words) {
    static constexpr std::string_view kHelpWords[] = {"/?", "-?", "/h", "-h", "/H", "-H"};
    for (std::size_t i = 1; i < words.size(); ++i) {
        for (std::string_view h : kHelpWords) {
            // The whole word must match, so -hx is not found here. Words after the first plain
            // word are searched too.
            if (words[i] == h) return true;
        }
    }
    return false;
}

// An h, H or @ among the option words switches this search off. What it still finds are words such
// as /?, or a -h that stands after a plain word.
bool help_requested(const Words& words, std::size_t option_words) {
    for (char letter : {'h', 'H', '@'}) {
        if (letter_in_option_words(option_words, words, letter)) return false;
    }
    return help_word_present(words);
}

HelpLevel decide_help(const Words& words, std::size_t option_words) {
    const bool h = letter_in_option_words(option_words, words, 'h');
    const bool big_h = letter_in_option_words(option_words, words, 'H');
    // Has to come first, as either of the single tests below would also hold when both letters are
    // given. The letters are looked up separately, so they may stand in different words.
    if (h && big_h) return HelpLevel::manual;
    if (big_h) return HelpLevel::option_list;
    if (h || help_requested(words, option_words)) return HelpLevel::usage;
    return HelpLevel::none;
}

std::string program_name(std::string_view word0) {
    const std::size_t slash = word0.rfind('/');
    // A name without a slash is returned untouched: neither is its ending cut nor its case
    // changed.
    if (slash == std::string_view::npos) return std::string(word0);
    std::string name(word0.substr(slash + 1));
    // The dot is looked for after the directories are gone, so one in a directory name does no
    // harm. Only the last ending is cut: /bin/vx.a.b leaves vx.a, whose case is then folded.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    case_fold(name, true);
    return name;
}

std::string usage_text(std::string_view name) {
    const std::string n(name);
    std::string t;
    t += "Vellix  ";
    t += kSummary;
    t += "\n";
    t += "\n";
    t += "usage     " + n + "  [-options] [string1] [string2 etc]\n";
    t += "helps     " + n + "  -h (simple help)  " + n + " -H (more help)  " + n + " -hH (manual)\n";
    t += "\n";
    t += "priority  -@ -<* -;* -hH -j# -v -V -X# -/# -{#[]}* -BE*(#) -zZ# -$*(j20-28&#)\n";
    t += "\t  -c#(:*) -fF*(+0**`*t1t2) -uU*(+3) -iI# -pP*(M#+2) -t3 -lL# -sS#\n";
    t += "\t  -dD*(n#C2) -g*(G#J1!#)[()j9] -qr*(j1j2j6-8) -QR*(j3j4j6-8)\n";
    t += "\t  -m*(kK#C3) -t0 -T# -Y#(y0) -a -t1t2 -A* -~*(C1J2) -=# -y# -oO# -N#\n";
    t += "\t  -be*(#?) -w#(W#) -^*(+1) -E*(#?) -x#(#?) -.#\n";
    t += "\t  *=str, #|?=no. (after a char), ()=related mode, []=forced option\n";
    t += "shorthand //# via -f^uU< is #th file of VXFILES, -F//*[;|:]* parses path *\n";
    t += "tmpfiles  in TMPDIR or /tmp\n";
    t += "extendkey with -j28 an extended key in -$* is char 255 + its code: -/255$; = F1\n";
    return t;
}

// Builds the lines of one entry, each closed by a line feed, which explain_entry relies on to find
// its way through them.
std::string option_entry_text(const OptionEntry& e) {
    std::string t;
    std::string head = option_written(e);
    const std::size_t mark_column = kDescriptionColumn - 1;
    // The head is filled up to four places, the fifth takes the '+' or a blank, and the
    // description begins in the sixth. A head of two characters gets two blanks; one longer than
    // four is not cut and pushes its first line to the right.
    if (head.size() < mark_column - 1) head.append(mark_column - 1 - head.size(), ' ');
    head += e.needs_console ? '+' : ' ';
    std::string_view rest = e.description;
    bool first = true;
    // The end is tested after a line is written, so an entry with an empty description still shows
    // its head.
    for (;;) {
        const std::size_t nl = rest.find('\n');
        t += first ? head : std::string(kDescriptionColumn - 1, ' ');
        // Without a further line feed nl is npos, and substr then takes all that is left.
        t += rest.substr(0, nl);
        t += '\n';
        first = false;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return t;
}

std::string option_list_text() {
    std::string t = "\n";
    for (const OptionEntry& e : option_table()) t += option_entry_text(e);
    // The caret stands in the fifth column, under the '+' marks, and has to move along if
    // kDescriptionColumn changes.
    t += "    ^\n";
    t += "    |---- '+' here marks options that need the console or VXENV\n";
    return t;
}

std::string manual_message(std::string_view name) {
    return std::string(name) + " manual not linked in this compact version.";
}

// VX_VERSION must be a string literal, as it is joined to its neighbours when compiled.
std::string version_line(std::string_view name) { return std::string(name) + " " VX_VERSION "\n"; }

// Returns whether something was shown, so the caller can tell if help took the place of the run.
bool show_help(HelpLevel level, std::string_view word0) {
    if (level == HelpLevel::none) return false;
    std::string name = program_name(word0);
    platform::Stream& out = platform::standard_output();
    if (level == HelpLevel::manual) {
        out.write(manual_message(name));
    } else {
        case_fold(name, false);
        std::string text = usage_text(name);
        if (level == HelpLevel::option_list) text += option_list_text();
        out.write(text);
    }
    out.flush();
    return true;
}

bool show_long_help(const Words& words) {
    // Taken only as the sole argument; with any other word beside it, neither long word is looked
    // at here.
    if (words.size() != 2) return false;
    if (words[1] == "--help") return show_help(HelpLevel::option_list, words[0]);
    if (words[1] != "--version") return false;
    std::string name = program_name(words[0]);
    case_fold(name, false);
    platform::Stream& out = platform::standard_output();
    out.write(version_line(name));
    out.flush();
    return true;
}

void show_parameter_view(const Words& words, std::size_t option_words, const ProcessContext& process) {
    std::string t = "\nCommand line parameters interpreted as ( ___=end mark ) :";
    // All words are listed, the plain ones too; the count of option words further down shows where
    // the options end.
    for (std::size_t i = 1; i < words.size(); ++i) write_numbered_words(t, static_cast<long>(i), words[i]);
    if (!process.shorthand_files.empty()) {
        t += "\n\nShorthand filenames given via VXFILES are :";
        long k = 0;
        // Counting starts at 1, so the number shown is the one to type after // in a shorthand.
        for (const ListNode& n : process.shorthand_files) write_numbered_words(t, ++k, n.text);
    }
    t += "\n\nTemporary file dir TMPDIR=";
    // With no directory set, the line simply ends after the equals sign.
    if (process.temp_dir) t += *process.temp_dir;
    t += "\n\nValid number of option strs  ( ";
    t += std::to_string(option_words);
    t += " )\nChosen maximum line width    ( ";
    t += std::to_string(static_cast<long>(process.max_line_width));
    t += " )\nProgram version              ( " VX_VERSION " )\n";
    platform::Stream& out = platform::standard_output();
    out.write(t);
    out.flush();
}

void write_memory_report(std::int16_t level) {
    // Goes to standard error, so that it does not mix with lines the run writes to standard
    // output.
    platform::Stream& err = platform::standard_error();
    err.write("\nMemory get/free level=");
    err.write_number(level);
    err.write("\n");
}

}  // namespace vx
