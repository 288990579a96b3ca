// End-to-end: the parameter view, help and manual message, the exit code,
// the memory report and the -^ output file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e.h"

using vx_e2e::Case;
using vx_e2e::repeat;

namespace {

// Compared byte for byte, also as the start of the -H output, so a change to the program's usage
// text must be repeated here.
const std::string kUsage =
    "Vellix  a filter of text lines: select, cut, rewrite and decorate them\n"
    "\n"
    "usage     vx  [-options] [string1] [string2 etc]\n"
    "helps     vx  -h (simple help)  vx -H (more help)  vx -hH (manual)\n"
    "\n"
    "priority  -@ -<* -;* -hH -j# -v -V -X# -/# -{#[]}* -BE*(#) -zZ# -$*(j20-28&#)\n"
    "\t  -c#(:*) -fF*(+0**`*t1t2) -uU*(+3) -iI# -pP*(M#+2) -t3 -lL# -sS#\n"
    "\t  -dD*(n#C2) -g*(G#J1!#)[()j9] -qr*(j1j2j6-8) -QR*(j3j4j6-8)\n"
    "\t  -m*(kK#C3) -t0 -T# -Y#(y0) -a -t1t2 -A* -~*(C1J2) -=# -y# -oO# -N#\n"
    "\t  -be*(#?) -w#(W#) -^*(+1) -E*(#?) -x#(#?) -.#\n"
    "\t  *=str, #|?=no. (after a char), ()=related mode, []=forced option\n"
    "shorthand //# via -f^uU< is #th file of VXFILES, -F//*[;|:]* parses path *\n"
    "tmpfiles  in TMPDIR or /tmp\n"
    "extendkey with -j28 an extended key in -$* is char 255 + its code: -/255$; = F1\n";

// Builds the expected view. option_words is passed by hand because it differs from the number of
// words: of -v, -j12, -j15, "a b " and c, five are listed and three are options. middle is the
// whole part between the list and the totals; by default it shows TMPDIR empty.
std::string view(std::initializer_list<const char*> words, std::size_t option_words, long width,
                 const std::string& middle = "\n\nTemporary file dir TMPDIR=") {
    std::string out = "\nCommand line parameters interpreted as ( ___=end mark ) :";
    int i = 0;
    for (const char* w : words) {
        ++i;
        char number[16];
        std::snprintf(number, sizeof number, "%2d", i);
        // The ___ mark makes trailing spaces visible, as in "a b ".
        out += std::string("\n ( ") + number + " ) " + w + "___";
    }
    out += middle;
    out += "\n\nValid number of option strs  ( " + std::to_string(option_words) + " )\nChosen maximum line width    ( " +
           std::to_string(width) + " )\nProgram version              ( " VX_VERSION " )\n";
    return out;
}

std::string numbered_lines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) out += std::to_string(i) + "\n";
    return out;
}

// Used as word 0. The manual message drops its directory and the .exe ending and puts the rest in
// upper case, giving VX.
const char* const kRoot = "/usr/local/bin/vx.exe";

}  // namespace

// The view takes the place of its run, so no input line is written. An empty entry in VXFILES
// keeps its number: "a.txt;;c d" lists three names. The -; that ends a run is shown and counted as
// an option of that run, the word numbers start again at 1 after it, and the width of 50 set by
// -j-50 carries over.
TEST(ParameterView, ShowsTheRunAsUnderstood) {
    vx_e2e::run_cases({
        {.name = "words, count and the -j width",
         .args = {"-v", "-j12", "-j15", "a b ", "c"},
         .in = "not read\n",
         .out = view({"-v", "-j12", "-j15", "a b ", "c"}, 3, 17868)},
        {.name = "a negative -j wins over 10 to 19",
         .args = {"-j12", "-j-100", "-v"},
         .in = "",
         .out = view({"-j12", "-j-100", "-v"}, 3, 100)},
        {.name = "shorthand section with VXFILES, TMPDIR shown",
         .args = {"-v"},
         .in = "",
         .out = view({"-v"}, 1, 21844,
                     "\n\nShorthand filenames given via VXFILES are :\n (  1 ) a.txt___\n (  2 ) ___\n (  3 ) c d___"
                     "\n\nTemporary file dir TMPDIR=/var/tmp"),
         .env = {"VXFILES=a.txt;;c d", "TMPDIR=/var/tmp"}},
        {.name = "each run shows its own words; the width stays for later runs",
         .args = {"-v", "-j-50", "-;", "-x1", "-v", "plain"},
         .in = "",
         .out = view({"-v", "-j-50", "-;"}, 3, 50) + view({"-x1", "-v", "plain"}, 2, 50)},
        {.name = "a run before the view runs as usual",
         .args = {"-:first", "-;", "-v"},
         .in = "",
         .out = "first" + view({"-v"}, 1, 21844)},
    });
}

// Help wins over the other words of its run, but after -@ the word -? is a plain one, and x is
// written because it does not contain it. -h and -H, joined or apart, give the manual message.
// That text has no line feed, so in the three-run case it stands directly between a and b.
TEST(Help, UsageOptionListAndManual) {
    vx_e2e::run_cases({
        {.name = "-h gives the usage text", .args = {"-h"}, .in = "not read\n", .out = kUsage, .argv0 = kRoot},
        {.name = "-? anywhere", .args = {"-a", "foo", "-?"}, .in = "x\n", .out = kUsage, .argv0 = kRoot},
        {.name = "/H after the option words: usage only", .args = {"-a", "/H"}, .in = "", .out = kUsage, .argv0 = kRoot},
        {.name = "/? alone", .args = {"/?"}, .in = "", .out = kUsage, .argv0 = kRoot},
        {.name = "help ends the run with 0", .args = {"-h", "-x1", "-.5"}, .in = "", .out = kUsage, .argv0 = kRoot},
        {.name = "-hH: the manual message, name as derived, no newline",
         .args = {"-hH"},
         .in = "",
         .out = "VX manual not linked in this compact version.",
         .argv0 = kRoot},
        {.name = "-h -H in two words", .args = {"-h", "-H"}, .in = "", .out = "VX manual not linked in this compact version.", .argv0 = kRoot},
        {.name = "word 0 without a slash is shown unchanged",
         .args = {"-hH"},
         .in = "",
         .out = "Vx.Exe manual not linked in this compact version.",
         .argv0 = "Vx.Exe"},
        {.name = "-@ -?: no help, -? is a plain word", .args = {"-@", "-?"}, .in = "x\n", .out = "x\n", .argv0 = kRoot},
        {.name = "each run decides for itself",
         .args = {"-:a", "-;", "-hH", "-;", "-:b"},
         .in = "",
         .out = "aVX manual not linked in this compact version.b",
         .argv0 = kRoot},
    });
}

std::string output_of(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    // EXPECT is used because ASSERT needs a function returning void; the return below then keeps
    // fread from a null stream.
    EXPECT_NE(p, nullptr) << command;
    if (!p) return {};
    std::string out;
    char buf[4096];
    // Reads to the end before pclose, so the command is not cut off while it still has output to
    // write.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose gives the wait status, which is 0 for a normal exit with code 0.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

// The option list is checked line by line by the unit tests; here the
// binary's -H output is the usage text followed by that list.
TEST(Help, MoreHelpAddsTheOptionList) {
    // Input comes from /dev/null so that the program cannot wait on, or use up, the input of the
    // test.
    const std::string out = output_of(VX_BINARY " -H </dev/null");
    ASSERT_GT(out.size(), kUsage.size());
    EXPECT_EQ(out.substr(0, kUsage.size()), kUsage);
    // 32 is the length of the expected text with both its line feeds.
    EXPECT_EQ(out.substr(kUsage.size(), 32), "\n-a   absorb consecutive spaces\n");
    const std::string closing = "    ^\n    |---- '+' here marks options that need the console or VXENV\n";
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

// --help and --version as the only word answer at once; standard input
// is never read (the cases give it a line that would show).
TEST(Help, LongWordsAsTheOnlyWord) {
    // The expected text comes from the program's own -H, so this test checks that the two agree,
    // while MoreHelpAddsTheOptionList checks the content.
    const std::string more_help = output_of(VX_BINARY " -H </dev/null");
    // Beside another word, --help is a plain word that drops the lines holding it: "--help me" and
    // x go, a and b stay. --version after -t2 works the same way, and so does --help read from an
    // option file.
    vx_e2e::run_cases({
        {.name = "--help: the usage text with the option list, as -H",
         .args = {"--help"}, .in = "not read\n", .out = more_help},
        {.name = "--version: one line with the name and version",
         .args = {"--version"}, .in = "not read\n", .out = "vx " VX_VERSION "\n"},
        {.name = "--version ignores the environment", .args = {"--version"}, .in = "", .out = "vx " VX_VERSION "\n",
         .env = {"VXFILES=a;b", "TMPDIR=/nowhere"}, .argv0 = kRoot},
        {.name = "--help with another word: plain words of a run",
         .args = {"--help", "x"}, .in = "a\nx\n--help me\nb\n", .out = "a\nb\n"},
        {.name = "--version after an option: a plain word",
         .args = {"-t2", "--version"}, .in = "A\nX--version\n", .out = "a\n"},
        {.name = "--help in an option file: a plain word there",
         .args = {"-<opts"}, .in = "a\n--help\n", .out = "a\n", .files = {{"opts", "--help\n"}}},
        {.name = "--HELP: only the exact word", .args = {"--HELP"}, .in = "a\n", .out = "a\n"},
    });
}

// -x1 gives 2 when no line came within the input range, be it on empty input or with -i5 on three
// lines; an empty -: line is enough for 0. Of two -x selectors the first counts. In a chain of
// runs the last one decides: the second run's -x0 finds the input used up and gives 2.
TEST(ExitCode, Selectors) {
    const std::string ten = numbered_lines(1, 10);
    vx_e2e::run_cases({
        {.name = "no options: 0", .args = {}, .in = "a\n", .out = "a\n"},
        {.name = "-x1 on empty input: 2", .args = {"-x1"}, .in = "", .out = "", .code = 2},
        {.name = "-x1 on input: 0", .args = {"-x1"}, .in = "a\n", .out = "a\n"},
        {.name = "-x0 on empty input: 2", .args = {"-x0"}, .in = "", .out = "", .code = 2},
        {.name = "-x1: an empty -: line is not counted, yet taken", .args = {"-x1", "-:", "-c0"}, .in = "", .out = ""},
        {.name = "-x1 -i5 on three lines: 2", .args = {"-x1", "-i5"}, .in = "a\nb\nc\n", .out = "", .code = 2},
        {.name = "-x1 -i3 on three lines: 0", .args = {"-x1", "-i3"}, .in = "a\nb\nc\n", .out = "c\n"},
        {.name = "-x20 on ten lines", .args = {"-x20"}, .in = ten, .out = ten, .code = 10},
        {.name = "-x20 -#100", .args = {"-x20", "-#100"}, .in = ten, .out = ten, .code = 110},
        {.name = "-x20 -#100 -#0 counts input lines", .args = {"-x20", "-#100", "-#0"}, .in = ten, .out = ten, .code = 110},
        {.name = "-x20 counts the lines written", .args = {"-x20", "-i3I5"}, .in = ten, .out = "3\n4\n5\n", .code = 3},
        {.name = "-x20 -#100 -#0 per input counts the last input's lines", .args = {"-x20", "-#100", "-#0", "-i-1", "-fa", "-fb"},
         .in = "", .out = "1\n2\n3\n1\n2\n", .code = 102, .files = {{"a", "1\n2\n3\n"}, {"b", "1\n2\n"}}},
        {.name = "-x20 -#0 counts the lines taken before the range stopped",
         .args = {"-x20", "-#", "-#", "-i3I5"}, .in = ten, .out = "3\n4\n5\n", .code = 6},
        {.name = "-x1 -x3: the first selector", .args = {"-x1", "-x3", "-i5"}, .in = "a\n", .out = "", .code = 2},
        {.name = "-x3 -x1: the first selector", .args = {"-x3", "-x1", "-i5"}, .in = "a\n", .out = ""},
        {.name = "-.3 -.4 -x7: 7", .args = {"-.3", "-.4", "-x7"}, .in = "a\n", .out = "a\n", .code = 7},
        {.name = "-. replaces selector 1", .args = {"-x1", "-.0"}, .in = "", .out = ""},
        {.name = "-.300: the low 8 bits", .args = {"-.300"}, .in = "", .out = "", .code = 44},
        {.name = "-.-1: 255", .args = {"-.-1"}, .in = "", .out = "", .code = 255},
        {.name = "-.70000 keeps its low 16 bits first", .args = {"-.70000"}, .in = "", .out = "", .code = 112},
        {.name = "-x1 -; -x0: the second run's code", .args = {"-x1", "-;", "-x0"}, .in = "a\n", .out = "a\n", .code = 2},
        {.name = "-.5 -; -:x: the last run's code", .args = {"-.5", "-;", "-:x"}, .in = "", .out = "x"},
        {.name = "an unknown character makes a plain word: -x1? is no option",
         .args = {"-x1?"}, .in = "", .out = ""},
        {.name = "help in a later run gives 0", .args = {"-.9", "-;", "-h"}, .in = "", .out = kUsage, .argv0 = kRoot},
    });
}

TEST(InputRange, StopsAndCountsPerInput) {
    vx_e2e::run_cases({
        {.name = "-i2I3", .args = {"-i2I3"}, .in = "1\n2\n3\n4\n", .out = "2\n3\n"},
        {.name = "-I2 -i4: on from the start", .args = {"-I2", "-i4"}, .in = numbered_lines(1, 5), .out = "1\n2\n4\n5\n"},
        {.name = "-: lines count as input lines", .args = {"-:a", "-:b", "-i2I3"}, .in = "c\nd\n", .out = "bc\n"},
        {.name = "empty -: lines are not counted", .args = {"-:", "-:a", "-i1I1"}, .in = "b\n", .out = "a"},
        {.name = "per-input counting: the -: lines belong to the first input",
         .args = {"-i-1", "-:a", "-i2I2"}, .in = "b\nc\n", .out = "b\n"},
        {.name = "the range ends the run; later runs read on from the line after the one that ended it",
         .args = {"-i1I1", "-;", "-:x"}, .in = "1\n2\n3\n", .out = "1\nx3\n"},
    });
}

// Line numbers from 32768 on keep their place in the ranges (the bounds
// themselves are 16-bit values): by their low 16 bits these lines would
// fall outside every range, never end one, and come back from 65536 on.
TEST(InputRange, LinesBeyond32767) {
    // 70000 lines go 4464 past 65536, so a line number that wrapped to small values would show in
    // the output.
    const std::string lines = numbered_lines(1, 70000);
    vx_e2e::run_cases({
        {.name = "-i20 keeps every line up to the end",
         .args = {"-i20"}, .in = lines, .out = numbered_lines(20, 70000)},
        {.name = "-i32767 keeps the lines past 32767 and past 65535",
         .args = {"-i32767"}, .in = lines, .out = numbered_lines(32767, 70000)},
        {.name = "line 32768 is beyond -I32767: the input stops there (32768 lines taken)",
         .args = {"-i32760", "-I32767", "-x20", "-#", "-#"}, .in = lines, .out = numbered_lines(32760, 32767),
         .code = 32768 % 256},
        {.name = "-I65535 is -I-1: no bound, and counting per input",
         .args = {"-i3", "-I65535", "-x20", "-#", "-#"}, .in = numbered_lines(1, 5), .out = "3\n4\n5\n", .code = 5},
    });
}

TEST(MemoryReport, LevelZeroAfterEveryRun) {
    const std::string report = "\nMemory get/free level=0\n";
    // The report comes after a warning of the same run, and -X99 stands in both runs that report.
    // The long case combines many options that carry texts, names or numbers, so that storage kept
    // by one of them would show as a level other than 0. Under -j-3 the line is over the width,
    // yet it is written whole and warned of once.
    vx_e2e::run_cases({
        {.name = "-X99 alone", .args = {"-X99"}, .in = "a\n", .out = "a\n", .err = report},
        {.name = "after the width warning",
         .args = {"-X99", "-j-3"}, .in = "abcdef\n", .out = "abcdef\n",
         .err = "\nWARNING: Line width over capacity (3).\n" + report},
        {.name = "one report per run", .args = {"-X99", "-:a", "-;", "-X99", "-:b"}, .in = "", .out = "ab", .err = report + report},
        {.name = "a run with every kind of list",
         .args = {"-X99", "-X2", "-c0", "-^out.txt", "-fa.txt", "-fb.txt", "-F//x*;y*", "-qa", "-rb", "-Qc", "-Rd",
                  "-pA", "-PB", "-+2", "-:line one", "-:line two", "-Afoo", "-A", "-~zz", "-gl", "-bB", "-eE", "-BX",
                  "-EY", "-i1", "-I9", "-o1", "-O5", "-l1", "-L5", "-s1", "-S3", "-uside.txt", "-Uside.txt", "-*A*",
                  "-`B*", "-[a", "-]b", "-}c", "-(o", "-)c", "-Z1", "-y-2", "-dl", "-Dx", "-mq", "-k32", "-K32",
                  "-j1", "-j3", "-#2", "plain", "words"},
         .in = "",
         .out = "",
         .err = report,
         .files = {{"a.txt", "a\n"}, {"side.txt", "s\n"}}},
    });
}

// The names are tried in order and the first that opens takes the output: b.out gets it after
// missing/a.out fails. Standard output serves when no name opens, and also for a run without -^,
// as the 2 of the middle run shows. An existing file is emptied unless -+1 is given. The file is
// made even when nothing is written, and //2 stands for the second name in VXFILES.
TEST(OutputFile, FirstNameThatOpens) {
    vx_e2e::run_cases({
        {.name = "-^ takes the output", .args = {"-^out.txt"}, .in = "a\nb\n", .out = "", .after = {{"out.txt", "a\nb\n"}}},
        {.name = "a name in a missing directory falls through",
         .args = {"-^missing/a.out", "-^b.out", "-^c.out"}, .in = "x\n", .out = "", .after = {{"b.out", "x\n"}}},
        {.name = "no name opens: standard output", .args = {"-^missing/a.out"}, .in = "x\n", .out = "x\n"},
        {.name = "a directory does not open", .args = {"-^sub", "-^o"}, .in = "x\n", .out = "", .after = {{"o", "x\n"}},
         .dirs = {"sub"}},
        {.name = "an existing file is replaced", .args = {"-^out.txt"}, .in = "new\n", .out = "",
         .files = {{"out.txt", "old\nlonger\n"}}, .after = {{"out.txt", "new\n"}}},
        {.name = "-+1 appends", .args = {"-^out.txt", "-+1"}, .in = "new\n", .out = "",
         .files = {{"out.txt", "old\n"}}, .after = {{"out.txt", "old\nnew\n"}}},
        {.name = "the -: lines go there too", .args = {"-^o.txt", "-:x", "-c0"}, .in = "", .out = "", .after = {{"o.txt", "x"}}},
        {.name = "created, empty, with the exit code of the run",
         .args = {"-^o.txt", "-x1"}, .in = "", .out = "", .code = 2, .after = {{"o.txt", ""}}},
        {.name = "//# names a file of VXFILES", .args = {"-^//2"}, .in = "x\n", .out = "",
         .after = {{"o.txt", "x\n"}}, .env = {"VXFILES=a;o.txt"}},
        {.name = "each run opens its own",
         .args = {"-^one", "-:1", "-c0", "-;", "-:2", "-c0", "-;", "-^two", "-:3", "-c0"}, .in = "", .out = "2",
         .after = {{"one", "1"}, {"two", "3"}}},
    });
}
