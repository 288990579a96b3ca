// The manual page: its sections in order, the option entries and the
// numbered stages from their tables, the rest in the page's own words.
#include "engine/manual_page.h"

#include "engine/exit_code.h"
#include "engine/help.h"
#include "engine/stages.h"

namespace vx {

namespace {

// Text at the start of a line: a leading '.' or '\'' would be a request.
std::string roff_line(std::string_view text) {
    // roff_text leaves a leading dot alone, since a dot is special at the start of a roff line and
    // nowhere else; that case is handled here. Text that lands in the middle of a line goes
    // through roff_text directly.
    std::string out = roff_text(text);
    // The prefix \& prints nothing and has no width, but it moves the dot away from the first
    // column: ". vx-env" becomes "\&. vx\-env" and is printed, where the bare line would be read
    // as a request and vanish. The test for empty text comes first because text[0] of an empty
    // view is undefined.
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A paragraph of plain text; right after a section heading, which starts
// a paragraph itself, without a request of its own.
void paragraph(std::string& page, std::string_view text) {
    // The page ends with a line feed, so the search starts one character before it and finds the
    // feed that precedes the last line. With ".ad l\n.SH FILES\n", 16 characters long, it starts
    // at 14, passes over the feed at 15, stops at 5, and the last line begins at 6. A page shorter
    // than two characters is searched from 0, which keeps the subtraction from wrapping.
    const std::size_t last_line = page.rfind('\n', page.size() >= 2 ? page.size() - 2 : 0);
    // No feed found means that the page is a single line, taken from its start. The view points
    // into the page, so it must not be used after the next append, which may move the buffer.
    const std::string_view line = std::string_view(page).substr(last_line == std::string::npos ? 0 : last_line + 1);
    // Besides the space between paragraphs, .PP ends the hanging indent of a preceding .TP or .IP
    // entry, so a paragraph after a list starts at the margin again.
    if (!line.starts_with(".SH ")) page += ".PP\n";
    page += roff_line(text);
    page += '\n';
}

// A tagged entry: the tag as given (already in roff), the text escaped.
void entry(std::string& page, std::string_view tag, std::string_view text) {
    // .TP takes the next input line as the tag and what follows as the body, so the tag must be
    // exactly one line. It may be a request itself, such as ".B TMPDIR", which is why it is not
    // escaped here and callers escape it beforehand.
    page += ".TP\n";
    page += tag;
    page += '\n';
    // roff_text turns line feeds into blanks, so the body stays on one line and its first
    // character is the one place where a request could begin.
    page += roff_line(text);
    page += '\n';
}

// Lines shown as typed, indented, each escaped.
void example(std::string& page, std::string_view what, std::initializer_list<std::string_view> lines) {
    paragraph(page, what);
    // .nf stops roff from filling, so each command keeps its own line. .RS and .nf are undone in
    // reverse order below, or the text after the example would stay indented and unfilled.
    page += ".RS 4\n.nf\n";
    for (std::string_view line : lines) {
        page += roff_line(line);
        page += '\n';
    }
    page += ".fi\n.RE\n";
}

void name_and_synopsis(std::string& page) {
    // The form "name \- summary" on one line is what whatis and apropos index. The summary stands
    // after other text on its line, so roff_text is enough for it.
    page += ".SH NAME\nvx \\- ";
    page += roff_text(kSummary);
    page += "\n.SH SYNOPSIS\n";
    // These strings are roff already and must not pass through roff_text. .RI sets its arguments
    // alternately in roman and italic with no blank between them, so the blank before the dots has
    // to be inside the quotes: the result reads "[string ...]". .br keeps each form of the command
    // on its own line.
    page += ".B vx\n.RI [ \\-options ]\n.RI [ string \" ...]\"\n.br\n";
    page += ".B vx \\-\\-explain\n.RI [ word \" ...]\"\n.br\n";
    page += ".B vx \\-\\-help\n.br\n.B vx \\-\\-version\n";
}

void description(std::string& page) {
    page += ".SH DESCRIPTION\n";
    // The adjacent literals join into one string without line feeds, so a source line that begins
    // with a dash or a dot does not begin a roff line.
    paragraph(page,
              "vx reads text line by line, passes every line through a fixed sequence of stages that options "
              "switch on, writes what survives, and turns what happened into an exit status that scripts can "
              "branch on. With no words at all it copies standard input to standard output unchanged.");
    paragraph(page,
              "An option is a letter after a dash. A number letter takes the number written directly after it "
              "(-l3, -l-3); a text letter takes the rest of the word (-gfoo has the text foo). Several options "
              "may share a word: -l3L5 keeps letters 3 to 5. The option words are the leading words that begin "
              "with a dash and hold only options; the first word that does not, and every word after it, is a "
              "plain string, and a line that holds one is dropped, as with -~. The word that holds -@ is the "
              "last option word.");
    paragraph(page,
              "The lines come from the -: texts first, then from the -f files, then from the files found for "
              "the -F patterns; a run without input files reads standard input.");
    paragraph(page,
              "One command line may hold several runs: the word that holds -; ends a run, and the next run "
              "starts after it. -<FILE runs every non-blank line of FILE as a further command line, so a line "
              "such as \"# comment\" is a run too, one that reads standard input. Runs go one after another, "
              "each from its own words only.");
    paragraph(page,
              "Every line passes these stages, in this order; a stage works only when one of its options is "
              "given:");
    // The numbers are positions in kStages, counted from 1: the order of the table is the order
    // printed, and a stage put in the middle renumbers those after it.
    int number = 0;
    for (const StageEntry& s : kStages) {
        page += ".IP " + std::to_string(++number) + ". 4\n";
        // The font changes are added outside roff_text, which would turn their backslashes into
        // printed ones. Since the line begins with \fB, options that start with a dot cannot
        // become a request.
        page += "\\fB" + roff_text(s.options) + "\\fR: " + roff_text(s.action) + "\n";
    }
    paragraph(page,
              "Around the lines, -B and -E write texts before the first line and at the end of the run, -( and "
              "-) before and after every gripped line. The lines go to standard output, to the first -^ file "
              "that opens, or with -{ to one output per input file: the input renamed, a new file beside it, or "
              "the input rewritten in place through a temporary file that is copied back into the same file, so "
              "that its inode, mode and links stay.");
    paragraph(page,
              "-$ waits for a key, with the countdown of the -& values, and makes the key's place in its text "
              "the exit status; -= takes the lines as edits of a block of variables that the calling shell "
              "loads (see ENVIRONMENT). Under -= the drop test and the output texts do not apply, so -~# does "
              "not keep commented NAME=value lines out of the block; a grip does (-G10 \"-gNAME=*\").");
    paragraph(page,
              "vx --help and vx --version, each as the only word, show the usage text with the option list, and "
              "the version; anywhere else both are plain words.");
    paragraph(page,
              "vx --explain, as the first word, reads the words after it back instead of running them: each "
              "option word with its letter's entry of the list below and its value as taken, the plain words, "
              "the runs of -; and of the -< files, the inputs that would be read and how, and the likely "
              "mistakes, such as -g error for -gerror or a plain word that names a file. It reads no input, "
              "opens no -^ file, edits no block, asks nothing and plays nothing, and ends with 0. Anywhere else "
              "--explain is a plain word. When vx is about to read lines typed at a terminal and a plain word "
              "names a file, it says so first on standard error, if that is a terminal too.");
}

void options(std::string& page) {
    page += ".SH OPTIONS\n";
    paragraph(page,
              "The list is the one -H shows. # stands for a number written directly after the letter, * for a "
              "text that is the rest of the word, and ? for a number after a character; in a description, # "
              "and * stand for the option's value. A + before a description marks an option that needs the "
              "console or VXENV.");
    // The head is finished roff and the description is plain text, as entry expects. Escaping the
    // head again would print its \fB, and passing the description already escaped would show its
    // escapes.
    for (const OptionEntry& e : option_table()) entry(page, roff_option_head(e), joined_description(e));
}

void exit_status(std::string& page) {
    // The quotes make the two words one argument. The line still begins with ".SH ", which
    // paragraph looks for.
    page += ".SH \"EXIT STATUS\"\n";
    paragraph(page,
              "0, unless an option decides otherwise. -x# makes it 2 when an event of the selected kind "
              "happens; the first -x counts:");
    for (const SelectorEntry& s : kSelectors) {
        entry(page, ".B " + std::to_string(s.number), s.meaning);
    }
    // This follows the last selector's entry, so paragraph puts a .PP first; without it the text
    // would run on as part of that selector's meaning.
    paragraph(page,
              "With -$ the status is the place of the typed key in the key text (0 for Esc, or when the time ran "
              "out without a default key), and with -.# the sum of its values, whatever happened. Only the low 8 "
              "bits reach the shell. A read or a write that fails makes it 1 unless -$ or -. decides; exhausted "
              "memory ends with 1; Ctrl-C ends with the fifth -& value, 0 when none is given. Help, --help, "
              "--version, --explain and -v end with 0. With several runs, the status is that of the last run.");
}

void environment(std::string& page) {
    page += ".SH ENVIRONMENT\n";
    entry(page, ".B VXFILES",
          "A list of file names separated by ;. In the names of -f, -^, -u, -U and -<, //# stands for the #th "
          "of them.");
    entry(page, ".B TMPDIR",
          "The directory of the temporary files of -{; /tmp when it is not set. A run on several workers makes "
          "them one level down, in directories vx-XXXXXX of its own there, removed when it ends.");
    entry(page, ".B VXTHREADS",
          "How many worker threads a run of several inputs, or one that walks a tree, spreads its inputs over: "
          "unset, empty, 0 or not a number, the processors the process may run on; at most 256; 1 takes one "
          "input after another. Each stream gets the same bytes in the same order whatever the number, and the "
          "exit code is the same. A run whose inputs depend on each other (counts over the whole run, -p/-P "
          "markers, side files) takes them one after another, and so does the rest of a run once it asks a "
          "question; --explain says what a run does. At most 16 inputs for each worker, and 512 in all (fewer "
          "under a low limit of open files), are in flight, each keeping at most 64 KiB of its output until its "
          "turn. With -{, every temporary file is put on the disk before its copy back, and an input is copied "
          "back only once every input before it has finished without ending the run; an input whose work is "
          "left with its syncs and its copy back gives its worker's place to the next, so that 32 inputs (or one "
          "for each worker, when there are more) can wait for the disk at once, and at least 64 are in flight.");
    entry(page, ".B LC_ALL, LC_CTYPE, LANG",
          "The first of them that is set and not empty names the locale. When its codeset is UTF-8 "
          "(C.UTF-8, en_US.UTF-8, de_DE.utf8@euro) a letter is a UTF-8 character: the positions of -l and "
          "-L, the width of -w (a wide character takes two columns, a combining mark none), the reversal of "
          "-t3, the case of -t1 and -t2 (the simple mappings of the Unicode data), the comparisons that "
          "ignore case (-G and -M modes 2 to 9 and 12 and above, -C, -Q), ? and -A count characters, and a "
          "byte that starts no valid sequence is a letter of its own, one column wide, that passes "
          "unchanged. Otherwise a letter is a byte. The name alone decides; searches that keep case, word "
          "separators, the line width and the file-name masks are the same in either.");
    entry(page, ".B VXENV",
          "The block file that -= edits: NUL-terminated NAME=value strings, then one empty string. Without it "
          "every edit fails.");
    entry(page, ".B VXENVSIZE", "The capacity of the block in bytes: 32768 when it is not set, never less than 16.");
}

void files(std::string& page) {
    page += ".SH FILES\n";
    entry(page, ".I $VXENV", "The block of variables that -= edits.");
    // The tag is written with \- by hand because entry does not escape tags; the text keeps its
    // plain dash.
    entry(page, ".I vx\\-env",
          "In the directory of vx. Sourced by bash (. vx-env), it exports the variables of the block "
          "into the calling shell.");
    entry(page, ".I share/bash\\-completion/completions/vx",
          "Under the installation prefix: bash completes the option letters after a lone dash, and file names "
          "inside the words of -f, -F, -u, -U, -^, -< and -}.");
    entry(page, ".I share/zsh/vendor\\-completions/_vx",
          "The same for zsh, each option letter shown with its entry of the list above.");
    entry(page, ".I share/fish/vendor_completions.d/vx.fish", "The same for fish.");
}

void examples(std::string& page) {
    page += ".SH EXAMPLES\n";
    example(page, "The lines of log.txt that hold error, each after its line number in log.txt:",
            {"vx -gerror '-b#: ' -## -flog.txt"});
    example(page, "Letters 3 to 5 of every line, and words 2 and 3:", {"vx -l3L5", "vx -s2S3"});
    example(page, "Replace colour by color in every .txt file of this directory, in place and without asking:",
            {"vx -{3 -X13 -qcolour -rcolor '-F*.txt'"});
    example(page, "Branch on whether the log holds a line with ERROR:",
            {"vx -x7 -gERROR -flog.txt >/dev/null", "[ $? -eq 2 ] && echo 'the log holds errors'"});
    example(page, "Ask for Y or N in either case (-j20), taking Y after 10 seconds, with the last 5 counted down:",
            {"vx -c0 '-BContinue? [Y/n] ' '-&10' '-&0' '-&5' '-&89' -j20 '-$YN'", "[ $? -eq 1 ] && echo yes"});
    // The doubled backslash leaves a backslash and an n in the text, not a line feed; roff_text
    // makes them \en, which prints as \n. The last command starts with a dot and relies on
    // roff_line.
    example(page, "Set a variable for the commands that follow:",
            {"export VXENV=\"$HOME/.vxenv\"", "printf 'GREETING=hello\\n' | vx -=", ". vx-env"});
}

void see_also(std::string& page) {
    page += ".SH \"SEE ALSO\"\n";
    // .BR alternates bold and roman without a blank, so the name and its section print as
    // "grep(1),".
    page += ".BR vx\\-env (1),\n.BR grep (1),\n.BR sed (1),\n.BR cut (1),\n.BR tr (1),\n.BR xargs (1)\n";
}

}  // namespace

// Each character is looked at once, so a backslash put in by one case is not escaped by another.
// Applied twice it does harm: "-" becomes "\-", then "\e\-". Bytes outside ASCII match no case and
// pass unchanged, so UTF-8 text stays whole.
std::string roff_text(std::string_view text) {
    std::string out;
    // Room for a quarter more than the text, 100 for 80 characters, is an estimate that saves
    // reallocations; a text with many escapes still grows past it.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\e"; break;
            // A bare dash may be set as a typographic hyphen, and an option copied from the page
            // would then not work in a shell.
            case '-': out += "\\-"; break;
            case '\'': out += "\\(aq"; break;
            case '`': out += "\\(ga"; break;
            case '^': out += "\\(ha"; break;
            case '~': out += "\\(ti"; break;
            case '"': out += "\\(dq"; break;
            case '/': out += "/\\:"; break;  // a line may break after it
            // A raw feed would start a new roff line, where a following dot would be taken for a
            // request.
            case '\n': out += ' '; break;
            default: out += c;
        }
    }
    return out;
}

std::string roff_option_head(const OptionEntry& e) {
    // Fonts are switched inside the line, not with .B and .I, because the head has to fit on the
    // single tag line of .TP. Letters "l" with mark '#' give "\fB\-l\fR\fI#\fR".
    std::string head = "\\fB\\-" + roff_text(e.letters) + "\\fR";
    // A zero mark means the option shows no value. The one-character view is needed because the
    // mark is a lone character with no terminator.
    if (e.mark != 0) head += "\\fI" + roff_text(std::string_view(&e.mark, 1)) + "\\fR";
    return head;
}

std::string joined_description(const OptionEntry& e) {
    // The result is plain text, still to be escaped by whoever puts it on the page. "waits\nfor a
    // key" of an option that needs the console becomes "+waits for a key".
    std::string out = e.needs_console ? "+" : "";
    out += e.description;
    for (char& c : out) {
        if (c == '\n') c = ' ';
    }
    return out;
}

std::string manual_page() {
    std::string page;
    page += ".\\\" The manual page of vx, made by vx_generate from the program's own tables.\n";
    // The macros are string literals joined in by the compiler and reach .TH unescaped, so neither
    // may hold a double quote or a backslash.
    page += ".TH VX 1 \"" VX_RELEASE_DATE "\" \"vx " VX_VERSION "\" \"User Commands\"\n";
    // Ragged right: some option texts hold long words that leave too few
    // blanks to justify a narrow line.
    page += ".ad l\n.nh\n";
    // Each section appends whole lines and ends with a line feed, which the next one needs for its
    // .SH to be read as a request. The order also matters to the wording: the description speaks
    // of the option list below, and the files section of the list above.
    name_and_synopsis(page);
    description(page);
    options(page);
    exit_status(page);
    environment(page);
    files(page);
    examples(page);
    see_also(page);
    return page;
}

}  // namespace vx
