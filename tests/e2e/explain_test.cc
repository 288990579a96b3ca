// End-to-end: --explain reads a command line back, run by run, and does
// nothing else; the hint before standard input is read from a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"
#include "pty.h"

using vx_e2e::escaped;
using vx_e2e::PtyProcess;

// Each kind of word and each source of runs, against the whole text.
TEST(Explain, ReadsTheCommandLineBack) {
    const std::vector<vx_e2e::File> opts = {{"opts", "\n-g1 -; -t2\r\n"}};
    // Standard output is compared whole, so a run that copied its input would add the text "not
    // read" and fail. Some expected values can be worked out by hand: 70000 - 65536 = 4464, the
    // low 16 bits of -x70000; in -l3-4 the second dash is character 4, counted from 1; -f//2 picks
    // a.txt from the two names in VXFILES, while -f//5 finds no fifth and stays as written; code
    // 66 is B in ASCII, which -/66 puts before the b of -rb.
    vx_e2e::run_cases({
        {.name = "a plain word that names a file",
         .args = {"--explain", "-gerror", "app.log"},
         .in = "not read\n",
         .out =
             "run 1: -gerror app.log\n"
             "  word 1: -gerror\n"
             "    -g*  grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)\n"
             "         text \"error\"\n"
             "  word 2: app.log, a plain word: a line that contains it is dropped\n"
             "    note: app.log names a file here: did you mean -fapp.log?\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: blocks are searched for \"error\": a line without it is dropped unseen\n"
             "  writes to standard output\n",
         .files = {{"app.log", "x\n"}}},
        {.name = "a text letter with nothing after it, then a word",
         .args = {"--explain", "-g", "error"},
         .in = "not read\n",
         .out =
             "run 1: -g error\n"
             "  word 1: -g\n"
             "    -g*  grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)\n"
             "         text: none\n"
             "    note: -g takes the rest of its own word, here nothing, and error is a plain word: did you mean -gerror?\n"
             "  word 2: error, a plain word: a line that contains it is dropped\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: line by line, through every stage that is on\n"
             "  writes to standard output\n"},
        {.name = "numbers as taken, and words that are no option",
         .args = {"--explain", "-i3I7", "-x70000", "-t5", "-l3-4", "foo", "-K"},
         .in = "not read\n",
         .out =
             "run 1: -i3I7 -x70000 -t5 -l3-4 foo -K\n"
             "  word 1: -i3I7\n"
             "    -i#  input on from line # (pairs with -I#; a value below 0 counts per file)\n"
             "         number 3\n"
             "    -I#  input off after line # (-i3I7 takes input lines 3 to 7)\n"
             "         number 7\n"
             "  word 2: -x70000\n"
             "    -x#  exitcode=2 on event #: 0=all 1=empty 2=pP 3=lL 4=sS 5=dD 6=qrQR 7=g 8=m\n"
             "         9=t 10=T 11=Y 12=a 13=A 14=N 15=y 16=~/cmd 17=env(=) 18=match via\n"
             "         -fF*` 19=18+truefiles 20=exitcode is the line count (cf -#?) 21=!\n"
             "         number 70000, taken as 4464 (a number keeps its low 16 bits): does nothing, -x takes 0 to 21\n"
             "  word 3: -t5\n"
             "    -t#  0=tabs to blanks 1=upper case 2=lower case 3=reverse every line\n"
             "         number 5: does nothing, -t takes 0 to 3\n"
             "  word 4: -l3-4, a plain word: a line that contains it is dropped\n"
             "    note: no option word, as the - at place 4 does not stand right after a number letter; it and every word after it are plain words\n"
             "  word 5: foo, a plain word: a line that contains it is dropped\n"
             "  word 6: -K, a plain word: a line that contains it is dropped\n"
             "    note: no option: options stand before the first plain word\n"
             "  input lines taken: 3 to 7\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: line by line, through every stage that is on\n"
             "  writes to standard output\n"},
        {.name = "an option file: its lines are runs, cut at -;",
         .args = {"--explain", "-a", "-<opts", "foo"},
         .in = "not read\n",
         .out =
             "run 1: -a '-<opts'\n"
             "  word 1: -a\n"
             "    -a   absorb consecutive spaces\n"
             "  word 2: '-<opts'\n"
             "    -<*  run the command lines of file *, one per line\n"
             "         text \"opts\": its lines run as command lines after this run\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: line by line, through every stage that is on\n"
             "  writes to standard output\n"
             "option file opts: each line with words in it is a command line\n"
             "run 2, line 2 of opts: -g1 '-;'\n"
             "  word 1: -g1\n"
             "    -g*  grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)\n"
             "         text \"1\"\n"
             "  word 2: '-;'\n"
             "    -;*  end of a run: the next run starts after this word\n"
             "         text: none\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: blocks are searched for \"1\": a line without it is dropped unseen\n"
             "  writes to standard output\n"
             "run 3, line 2 of opts: -t2\n"
             "  word 1: -t2\n"
             "    -t#  0=tabs to blanks 1=upper case 2=lower case 3=reverse every line\n"
             "         number 2\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: whole blocks through a byte map: each byte is changed on its own\n"
             "  writes to standard output\n"
             "run 4: foo\n"
             "  word 1: foo, a plain word: a line that contains it is dropped\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: blocks are searched for \"foo\": a line with it is dropped, the others are written as read\n"
             "  writes to standard output\n",
         .files = opts},
        {.name = "the first -< in word 1, and an option file that does not open",
         .args = {"--explain", "-<more", "-x", "-<missing", "foo"},
         .in = "not read\n",
         .out =
             "words 1 to 3 make no run: the first -< stands in word 1, so only their option files run\n"
             "option file more: each line with words in it is a command line\n"
             "run 1, line 1 of more: -t2\n"
             "  word 1: -t2\n"
             "    -t#  0=tabs to blanks 1=upper case 2=lower case 3=reverse every line\n"
             "         number 2\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: whole blocks through a byte map: each byte is changed on its own\n"
             "  writes to standard output\n"
             "option file missing: does not open (No such file or directory), so it runs nothing\n"
             "run 2: foo\n"
             "  word 1: foo, a plain word: a line that contains it is dropped\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: blocks are searched for \"foo\": a line with it is dropped, the others are written as read\n"
             "  writes to standard output\n",
         .files = {{"more", "-t2\n"}}},
        {.name = "//# names and the inputs",
         .args = {"--explain", "-f//2", "-f//5", "-fsub"},
         .in = "not read\n",
         .out =
             "run 1: -f//2 -f//5 -fsub\n"
             "  word 1: -f//2\n"
             "    -f*  read input file * (//# is the #th file of VXFILES)\n"
             "         text \"//2\", the 2nd file of VXFILES: \"a.txt\"\n"
             "  word 2: -f//5\n"
             "    -f*  read input file * (//# is the #th file of VXFILES)\n"
             "         text \"//5\" (no file of VXFILES: the name stays as written)\n"
             "  word 3: -fsub\n"
             "    -f*  read input file * (//# is the #th file of VXFILES)\n"
             "         text \"sub\"\n"
             "  reads:\n"
             "    \"a.txt\" (-f): a file\n"
             "    \"//5\" (-f): not found: passed over\n"
             "    \"sub\" (-f): a directory: it does not open, and is passed over (-+0 walks into one)\n"
             "  read plan: whole blocks are copied: no option looks at a line\n"
             "  workers: 4 (VXTHREADS): the inputs are spread over them, each stream written in their order\n"
             "  writes to standard output\n",
         .files = {{"a.txt", ""}}, .dirs = {"sub"}, .env = {"VXFILES=notes.txt;a.txt", "VXTHREADS=4"}},
        {.name = "-F patterns expanded, only the roots of a walk",
         .args = {"--explain", "-F*", "-+0"},
         .in = "not read\n",
         .out =
             "run 1: '-F*' -+0\n"
             "  word 1: '-F*'\n"
             "    -F*  read every file whose name matches the wild-card pattern *;\n"
             "         -F//a;b gives the patterns a and b\n"
             "         text \"*\"\n"
             "  word 2: -+0\n"
             "    -+#  0=descend into names that do not open 1=append to output files\n"
             "         2=the -pP* markers repeat 3=side files start over at their end\n"
             "         number 0\n"
             "  reads:\n"
             "    \"a.txt\" (found by -F): a file\n"
             "    \"sub\" (found by -F): a directory: -+0 walks into it, and reads the names it finds there\n"
             "  read plan: line by line, through every stage that is on\n"
             "  workers: none, only one (VXTHREADS): one input after another\n"
             "  writes to standard output\n",
         .files = {{"a.txt", ""}, {"sub/b.txt", ""}}, .env = {"VXTHREADS=1"}},
        {.name = "the characters of -/ in the texts",
         .args = {"--explain", "-qa", "-/66", "-rb"},
         .in = "not read\n",
         .out =
             "run 1: -qa -/66 -rb\n"
             "  word 1: -qa\n"
             "    -q*  replace search string * by the -r* in the same place (case counts)\n"
             "         text \"a\"\n"
             "  word 2: -/66\n"
             "    -/#  put the character of code # into the neighbouring string option\n"
             "         number 66\n"
             "  word 3: -rb\n"
             "    -r*  replacement for the -q* in the same place\n"
             "         text \"b\"\n"
             "  texts with the -/ characters in them: -q\"a\" -r\"Bb\"\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: line by line, through every stage that is on\n"
             "  writes to standard output\n"},
        {.name = "-{3 without -X13",
         .args = {"--explain", "-{3", "-fa.txt"},
         .in = "not read\n",
         .out =
             "run 1: '-{3' -fa.txt\n"
             "  word 1: '-{3'\n"
             "    -{#  one output per input file: 0=rename 1=write 2=write, make directories\n"
             "         3,4=as 1,2 without prompts (with -X13); a value -# drops # directories\n"
             "         number 3\n"
             "  word 2: -fa.txt\n"
             "    -f*  read input file * (//# is the #th file of VXFILES)\n"
             "         text \"a.txt\"\n"
             "  reads:\n"
             "    \"a.txt\" (-f): a file\n"
             "  read plan: whole blocks are copied: no option looks at a line\n"
             "  writes one output file for each input (-{1)\n"
             "    note: -{3 is taken as -{1: -{3 and -{4 need -X13\n",
         .files = {{"a.txt", ""}}},
        {.name = "no words",
         .args = {"--explain"},
         .in = "not read\n",
         .out =
             "run 1: no words: it copies standard input to standard output\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: whole blocks are copied: no option looks at a line\n"
             "  writes to standard output\n"},
        {.name = "the read plan of the run's letters, in a UTF-8 locale",
         .args = {"--explain", "-t1"},
         .in = "not read\n",
         .out =
             "run 1: -t1\n"
             "  word 1: -t1\n"
             "    -t#  0=tabs to blanks 1=upper case 2=lower case 3=reverse every line\n"
             "         number 1\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: whole blocks through a byte map, each ASCII byte changed on its own and the other UTF-8 "
             "letters put in their case\n"
             "  writes to standard output\n",
         .env = {"LC_ALL=C.UTF-8"}},
        {.name = "help ends the run",
         .args = {"--explain", "-h"},
         .in = "not read\n",
         .out =
             "run 1: -h\n"
             "  word 1: -h\n"
             "    -h   simple help\n"
             "  shows the usage text and ends: it reads nothing\n"},
        {.name = "--help alone",
         .args = {"--explain", "--help"},
         .in = "not read\n",
         .out =
             "--help as the only word: vx shows the usage text and the option list, as -H\n"},
    });
}

// --explain reads no input, opens no -^ file and edits no block; anywhere
// but first it is a plain word. Without a terminal a plain word that names
// a file gives no hint.
TEST(Explain, DoesNothingElse) {
    // The length 5 is needed because the text holds zero bytes: built from the literal alone, the
    // string would end at the first of them, after 3 bytes. The five are A=1, the zero that ends
    // it and the zero that closes the block.
    const std::vector<vx_e2e::File> block = {{"block", std::string("A=1\0\0", 5)}};
    // In the first case the same block is given as files and as after, with B=2 on standard input,
    // so an edit carried out would change the bytes and fail the comparison. In the second, x is a
    // plain word that ends the options, so --explain after it is one more text to drop: of a,
    // --explain and b only the middle line goes.
    vx_e2e::run_cases({
        {.name = "no -^ file, no edit, no key",
         .args = {"--explain", "-^out.txt", "-=", "-$YN"},
         .in = "B=2\n",
         .out =
             "run 1: -^out.txt -= '-$YN'\n"
             "  word 1: -^out.txt\n"
             "    -^*  output file * (the first that opens; //# is the #th file of VXFILES)\n"
             "         text \"out.txt\"\n"
             "  word 2: -=\n"
             "    -=# +setenv: output lines a=b set a, a= delete a, =a show a, = list, ==\n"
             "         delete all; 0=check the values 1=no check\n"
             "         number 0 (no digits)\n"
             "  word 3: '-$YN'\n"
             "    -$* +exitcode=kbd key: the place of the typed key in * (-$* overrides -x0-19)\n"
             "         text \"YN\"\n"
             "  reads:\n"
             "    standard input\n"
             "  read plan: line by line, through every stage that is on\n"
             "  writes no lines: each is an edit of the environment block in \"block\" (not made here)\n"
             "  asks for a key (-$) when it runs, not here\n",
         .files = block, .after = block, .env = {"VXENV=block"}, .absent = {"out.txt"}},
        {.name = "--explain after the first word is a plain word", .args = {"x", "--explain"},
         .in = "a\n--explain\nb\n", .out = "a\nb\n"},
        {.name = "no hint without a terminal", .args = {"-gerror", "app.log"}, .in = "error 1\nok\n",
         .out = "error 1\n", .err = "", .files = {{"app.log", "error 2\n"}}},
    });
}

namespace {

// The path of the binary goes first because exec_words uses word 0 both as the file to run and as
// the program's argv[0].
std::vector<std::string> vx_words(const std::vector<std::string>& args) {
    std::vector<std::string> words{VX_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Replaces the calling process with the program named by word 0 and does not come back, whether or
// not that works. The words are taken by value because execv wants pointers to writable
// characters, and the caller's copy is const.
[[noreturn]] void exec_words(std::vector<std::string> words) {
    std::vector<char*> argv;
    // The loop must go by reference: the pointers lead into the strings of words itself, while
    // those of a copy made for each turn would dangle before execv reads them.
    for (std::string& w : words) argv.push_back(w.data());
    // execv finds the end of the list by this null pointer, not by a count.
    argv.push_back(nullptr);
    // execv looks for no program along PATH and hands on the current environment, unlike the cases
    // given to run_cases, which state theirs in full.
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit ends the process without running exit handlers or
    // flushing stdio buffers, so nothing of the test program's own is written a second time. The
    // tests expect 0, so 127 shows up as a failure.
    _exit(127);
}

// A directory holding app.log, removed at the end of the test.
struct LogDirectory {
    // The file's line holds "error" but not "app.log", so a run of -gerror app.log that read the
    // file by mistake would print it. Its absence from the expected output shows that only
    // standard input was read.
    LogDirectory() {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the six X in place.
        char templ[] = "/tmp/vx-hint-XXXXXX";
        if (mkdtemp(templ)) path = templ;
        vx_e2e::write_file(path + "/app.log", "error in the file\n");
    }
    // Runs also when an ASSERT leaves the test early, and takes along whatever the test put there,
    // such as the err file of NotShownToScripts. The tests declare the directory before their
    // processes, so it is destroyed after them.
    ~LogDirectory() { vx_e2e::remove_tree(path); }
    std::string path;
};

// vx in that directory on a new terminal, standard input and error as
// the body makes them first.
std::unique_ptr<PtyProcess> start_in(const std::string& dir, const std::vector<std::string>& args,
                                     const std::function<bool()>& streams = [] { return true; }) {
    const std::vector<std::string> words = vx_words(args);
    // The body captures by copy, so it holds its own directory, words and streams function and
    // does not depend on the parameters of start_in.
    return PtyProcess::spawn_function([=] {
        // Both steps come before the exec because the working directory and the redirected
        // descriptors carry over into vx. The directory must be right for the bare name app.log to
        // be found. If chdir fails, streams is not called; either failure gives 124, which differs
        // from the 127 of a failed exec.
        if (chdir(dir.c_str()) != 0 || !streams()) return 124;
        // No return is needed after this call, since exec_words never comes back.
        exec_words(words);
    });
}

// The line ends in \r\n because the text is read from the terminal side, where the line feed vx
// writes is turned into a carriage return and a line feed.
const std::string kHint =
    "vx: app.log is a word whose lines are dropped; standard input is read (-fapp.log reads the file)\r\n";

}  // namespace

// With standard input a terminal, --explain neither waits for lines nor
// asks for the key nor plays the five-second note: it ends at once.
TEST(Explain, ReturnsAtOnceOnATerminal) {
    LogDirectory dir;
    // Each option here would hold up a real run in its own way: -gerror by reading the terminal,
    // -$YN by asking for a key, -z440 with -Z5000 by playing a note.
    auto p = start_in(dir.path, {"--explain", "-gerror", "-$YN", "-z440", "-Z5000", "app.log"});
    ASSERT_NE(p, nullptr);
    // Nothing is sent to the terminal, so a run that waited for a line or a key would not end by
    // itself. The limit of 2000 also lies below the 5000 of the note, so playing it would be
    // noticed too.
    EXPECT_EQ(p->wait(2000), 0);
    const std::string out = p->read_for(100);
    // Only the lines that depend on the terminal and the note are looked for; the layout of the
    // whole text is compared in ReadsTheCommandLineBack, where standard input is listed without
    // the remark about a terminal.
    EXPECT_NE(out.find("    standard input (a terminal: the lines typed, up to Ctrl-D)\r\n"), std::string::npos)
        << escaped(out);
    EXPECT_NE(out.find("  plays 1 note (-z -Z) when it runs, not here\r\n"), std::string::npos) << escaped(out);
}

// Standard input and error both a terminal: the hint comes before the
// wait, and the run then reads what is typed.
TEST(HintBeforeWaiting, ShownWhenBothStreamsAreATerminal) {
    LogDirectory dir;
    auto p = start_in(dir.path, {"-gerror", "app.log"});
    ASSERT_NE(p, nullptr);
    // The hint is awaited before anything is sent. This proves that it comes ahead of the input,
    // and it keeps the echo of the typed line from mixing with it.
    const std::string before = p->read_until(kHint, 5000);
    EXPECT_EQ(before, kHint) << escaped(before);
    // \x04 is Ctrl-D. It means end of input only at the start of a line, so it has to follow the
    // line feed; after unfinished text it would merely hand that text over.
    p->send("typed error\n\x04");
    EXPECT_EQ(p->wait(5000), 0);
    const std::string out = p->read_for(100);
    // The text read includes the hint again, so it covers the run from its start. "typed error"
    // stands there twice: first as the terminal's echo of the typing, then as the line vx lets
    // through, since it contains "error" and not "app.log".
    EXPECT_EQ(out, kHint + "typed error\r\ntyped error\r\n") << escaped(out);
}

// Lines from a pipe, or standard error not a terminal: no hint.
TEST(HintBeforeWaiting, NotShownToScripts) {
    LogDirectory dir;
    auto from_pipe = start_in(dir.path, {"-gerror", "app.log"}, [] {
        int fds[2];
        // The 12 bytes are the 11 of "piped error" and the line feed. They can be written before
        // anyone reads because so short a text fits in the pipe's buffer.
        if (pipe(fds) != 0 || write(fds[1], "piped error\n", 12) != 12) return false;
        // The write end must be closed before the exec: vx would otherwise inherit it, and its own
        // open copy would keep the pipe from ever reaching its end.
        close(fds[1]);
        // Only standard input is replaced. Output and error stay on the terminal, so a hint would
        // still be seen in the text read there.
        return dup2(fds[0], 0) == 0;
    });
    ASSERT_NE(from_pipe, nullptr);
    EXPECT_EQ(from_pipe->wait(5000), 0);
    std::string out = from_pipe->read_for(100);
    // The line appears once, as piped text is not echoed, and still ends in \r\n because standard
    // output is the terminal.
    EXPECT_EQ(out, "piped error\r\n") << escaped(out);

    const std::string err_path = dir.path + "/err";
    // Capturing by reference works because err_path lives until the end of the test. The path is
    // absolute, so the chdir done before this function is called does not change which file is
    // opened.
    auto error_to_file = start_in(dir.path, {"-gerror", "app.log"}, [&err_path] {
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return fd >= 0 && dup2(fd, 2) == 2;
    });
    ASSERT_NE(error_to_file, nullptr);
    // There is no hint to wait for here, so the line is sent straight away.
    error_to_file->send("typed error\n\x04");
    EXPECT_EQ(error_to_file->wait(5000), 0);
    out = error_to_file->read_for(100);
    EXPECT_EQ(out, "typed error\r\ntyped error\r\n") << escaped(out);
    // A hint would have landed in this file and not on the terminal. read_file also gives an empty
    // text for a file that does not open, but that is ruled out above: had the file not been
    // created, the body would have ended with 124 and not 0.
    EXPECT_EQ(vx_e2e::read_file(err_path), "");
}
