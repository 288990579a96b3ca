// End-to-end: input files from -f and -F, masks, the tree walk, name
// reports and headers for files, and side files read in step.
#include <gtest/gtest.h>

#include "e2e.h"

using namespace std::string_literals;
using vx_e2e::Case;
using vx_e2e::File;

namespace {

// A small tree: files of several cases and extensions, a hidden file, an
// extensionless name and a subdirectory.
const std::vector<File> tree = {
    {"a.txt", "A\n"},   {"B.TXT", "B\n"},     {"c.Txt", "C\n"},     {"README", "R\n"},
    {".hidden", "H\n"}, {"x.bak", "X\n"},     {"sub/x.txt", "SX\n"}, {"sub/x.bak", "SB\n"},
    {"empty.txt", ""},
};

}  // namespace

// Names come back in unsigned byte order, so B.TXT and README precede a.txt, and the directory sub
// falls between empty.txt and x.bak. A pattern looks at one level only: *.txt does not bring in
// sub/x.txt. Duplicates stay: *.bak given twice prints X twice. Names from -f precede those from
// -F whatever their order on the command line, which is why A comes before X. A pattern that
// matches nothing still counts as naming inputs, so the S waiting on standard input must not show
// up.
TEST(InputFiles, PatternExpansion) {
    // -X2 -X8: names without headers, one per line on standard output;
    // -gzz keeps the files' lines out of it.
    vx_e2e::run_cases({
        {.name = "*.* lists everything sorted byte-wise", .args = {"-F*.*", "-X2", "-X8", "-gzz"}, .in = "", .out = ".hidden\nB.TXT\nREADME\na.txt\nc.Txt\nempty.txt\n+ sub\nx.bak\n", .files = tree},
        {.name = "*. keeps names without an extension", .args = {"-F*.", "-X2", "-X8", "-gzz"}, .in = "", .out = "README\n+ sub\n", .files = tree},
        {.name = "*.txt ignores case", .args = {"-F*.txt", "-X2", "-X8", "-gzz"}, .in = "", .out = "B.TXT\na.txt\nc.Txt\nempty.txt\n", .files = tree},
        {.name = "a directory gives its entries", .args = {"-Fsub", "-X2", "-X8", "-gzz"}, .in = "", .out = "sub/x.bak\nsub/x.txt\n", .files = tree},
        {.name = "a directory with its slash", .args = {"-Fsub/", "-X2", "-X8", "-gzz"}, .in = "", .out = "sub/x.bak\nsub/x.txt\n", .files = tree},
        {.name = "a pattern inside a directory", .args = {"-Fsub/*.TXT", "-X2", "-X8", "-gzz"}, .in = "", .out = "sub/x.txt\n", .files = tree},
        {.name = "dot gives ./NAME", .args = {"-F.", "-X2", "-X8", "-gzz"}, .in = "", .out = "./.hidden\n./B.TXT\n./README\n./a.txt\n./c.Txt\n./empty.txt\n+ ./sub\n./x.bak\n", .files = tree},
        {.name = "no match: nothing, standard input not read", .args = {"-F*.zzz"}, .in = "S\n", .out = "", .files = tree},
        {.name = "a missing directory: nothing", .args = {"-Fnosuch/*.txt", "-:x"}, .in = "S\n", .out = "x", .err = "INPUT [1]: CMD LINE:\r\n", .files = tree},
        {.name = "a pattern twice lists twice", .args = {"-F*.bak", "-F*.bak", "-X2"}, .in = "", .out = "X\nX\n", .files = tree},
        {.name = "-f names come first", .args = {"-F*.bak", "-fa.txt", "-X2"}, .in = "", .out = "A\nX\n", .files = tree},
        {.name = "a path list", .args = {"-F//*.bak;sub/*.bak", "-X2"}, .in = "", .out = "X\nSB\n", .files = tree},
        {.name = "-: lines under the first input only", .args = {"-:>", "-fa.txt", "-fB.TXT", "-X2"}, .in = "", .out = ">A\nB\n", .files = tree},
    });
}

TEST(InputFiles, MasksAndTheTreeWalk) {
    // In the first two cases empty.txt also passes the mask but adds no line, and SX comes last
    // because sub sorts after the top-level names. The link d/loop points back at d, so a walk
    // that followed it again and again would print F more than once or not end. Among the odd
    // names \xe9.txt must come last: compared as signed characters, byte 0xE9 would be negative
    // and sort first. The line feed inside a name is printed as it is, so that name takes two
    // lines.
    vx_e2e::run_cases({
        {.name = "an include mask", .args = {"-F*.*", "-**.txt", "-X2"}, .in = "", .out = "B\nA\nC\n", .files = tree},
        {.name = "the walk reads matching names below", .args = {"-F*.*", "-**.txt", "-+0", "-X2"}, .in = "", .out = "B\nA\nC\nSX\n", .files = tree},
        {.name = "the prefix test decides the descent", .args = {"-fsub", "-fother", "-+0", "-*sub/*", "-X2"}, .in = "", .out = "SB\nSX\n",
         .files = {{"sub/x.bak", "SB\n"}, {"sub/x.txt", "SX\n"}, {"other/y.txt", "OY\n"}}},
        {.name = "an exclude mask keeps a directory closed", .args = {"-fd.bak", "-+0", "-`*.bak", "-X2"}, .in = "", .out = "",
         .files = {{"d.bak/in.txt", "IN\n"}}},
        {.name = "without it the directory is walked", .args = {"-fd.bak", "-+0", "-X2"}, .in = "", .out = "IN\n",
         .files = {{"d.bak/in.txt", "IN\n"}}},
        {.name = "a name ending in a slash", .args = {"-fsub/", "-+0", "-X2", "-X8", "-gzz"}, .in = "", .out = "+ sub/\nsub/x.bak\nsub/x.txt\n", .files = tree},
        {.name = "a directory named by -f does not open", .args = {"-fsub", "-X2", "-X8"}, .in = "", .out = "+ sub\n", .files = tree},
        {.name = "a walk through a link loop ends", .args = {"-fd", "-+0", "-X2"}, .in = "", .out = "F\n",
         .files = {{"d/f", "F\n"}}, .links = {{"d/loop", "."}}},
        {.name = "unreadable files and directories are passed over",
         .args = {"-flocked.txt", "-flocked", "-fREADME", "-+0", "-X2", "-X8"}, .in = "", .out = "+ locked.txt\n+ locked\nREADME\nR\n",
         .files = {{"locked.txt", "L\n"}, {"locked/in.txt", "I\n"}, {"README", "R\n"}}, .locked = {"locked.txt", "locked"}},
        {.name = "a dangling link", .args = {"-fgone", "-X2", "-X8"}, .in = "", .out = "+ gone\n", .links = {{"gone", "nowhere"}}},
        {.name = "odd names", .args = {"-F*", "-X2", "-X8", "-gzz"}, .in = "", .out = "a b\nn\nl\nq\"t\n\xe9.txt\n",
         .files = {{"a b", ""}, {"q\"t", ""}, {"n\nl", ""}, {"\xe9.txt", ""}}},
    });
}

// The exit code cases come in pairs, one that must give 2 and one that must stay 0, so that a
// switch that fired regardless would be noticed. With -x1 -N0 the run ends after the first input:
// a.txt has a line, so the code is 0 and empty.txt is not looked at. Adding -N-1 makes the limit
// count per input, the run goes on to empty.txt, and the code becomes 2.
TEST(InputFiles, ReportsHeadersAndExitCodes) {
    vx_e2e::run_cases({
        {.name = "-X7", .args = {"-fa.txt", "-fmissing", "-X7", "-X2", "-gzz"}, .in = "", .out = "MATCHED: a.txt\nMATCHED: + missing\n", .files = tree},
        {.name = "-X8", .args = {"-fa.txt", "-fmissing", "-X8", "-X2", "-gzz"}, .in = "", .out = "a.txt\n+ missing\n", .files = tree},
        {.name = "-X9 only those that do not open", .args = {"-fa.txt", "-fmissing", "-X7", "-X9", "-X2", "-gzz"}, .in = "", .out = "MATCHED: missing\n", .files = tree},
        {.name = "-X10 only those that open", .args = {"-fa.txt", "-fmissing", "-X7", "-X10", "-X2", "-gzz"}, .in = "", .out = "MATCHED: a.txt\n", .files = tree},
        {.name = "-X9 -X10 both, unmarked", .args = {"-fa.txt", "-fmissing", "-X7", "-X9", "-X10", "-X2", "-gzz"}, .in = "", .out = "MATCHED: a.txt\nMATCHED: missing\n", .files = tree},
        {.name = "-X5 lists a missing input", .args = {"-fmissing", "-fa.txt", "-X5"}, .in = "", .out = "A\n", .err = "NONE [1]: missing\rINPUT [2]: a.txt\r\n", .files = tree},
        {.name = "-F gives mode 5 by default", .args = {"-F*.bak"}, .in = "", .out = "X\n", .err = "INPUT [1]: x.bak\r\n", .files = tree},
        {.name = "-X3 headers only with output", .args = {"-fempty.txt", "-fa.txt", "-X3"}, .in = "", .out = "A\n", .err = "\nINPUT [2]: a.txt\r\n", .files = tree},
        {.name = "-X4 headers on the output", .args = {"-fa.txt", "-fB.TXT", "-X4"}, .in = "", .out = "\nINPUT [1]: a.txt\nA\n\nINPUT [2]: B.TXT\nB\n", .files = tree},
        {.name = "-t2 changes the shown name only", .args = {"-fB.TXT", "-t2", "-X4"}, .in = "", .out = "\nINPUT [1]: b.txt\nb\n", .files = tree},
        {.name = "-x18 on an admitted name", .args = {"-fmissing", "-x18"}, .in = "", .out = "", .code = 2},
        {.name = "-x18 not for a masked-out name", .args = {"-fa.txt", "-*b*", "-x18"}, .in = "", .out = "", .code = 0, .files = tree},
        {.name = "-x19 on a file that opened", .args = {"-fa.txt", "-x19"}, .in = "", .out = "A\n", .code = 2, .files = tree},
        {.name = "-x19 not for a missing one", .args = {"-fmissing", "-x19"}, .in = "", .out = "", .code = 0},
        {.name = "-x1 -N0 on an empty file", .args = {"-x1", "-N0", "-fempty.txt"}, .in = "", .out = "", .code = 2, .files = tree},
        {.name = "-x1 -N0 stops after the first", .args = {"-x1", "-N0", "-fa.txt", "-fempty.txt"}, .in = "", .out = "", .code = 0, .files = tree},
        {.name = "-x1 -N0 -N-1 tests each", .args = {"-x1", "-N0", "-N-1", "-fa.txt", "-fempty.txt"}, .in = "", .out = "", .code = 2, .files = tree},
        {.name = "-i3I5 stops reading in the second file", .args = {"-i3I5", "-ff1", "-ff2", "-X2"}, .in = "", .out = "3\n4\n1\n",
         .files = {{"f1", "1\n2\n3\n4\n"}, {"f2", "1\n2\n3\n4\n"}}},
        {.name = "-i-1 -i3I5 counts per input", .args = {"-i-1", "-i3I5", "-ff1", "-ff2", "-X2"}, .in = "", .out = "3\n4\n3\n4\n",
         .files = {{"f1", "1\n2\n3\n4\n"}, {"f2", "1\n2\n3\n4\n"}}},
        {.name = "-N-1 -N2 per input", .args = {"-N-1", "-N2", "-ff1", "-ff2", "-X2"}, .in = "", .out = "1\n2\n1\n2\n",
         .files = {{"f1", "1\n2\n3\n4\n"}, {"f2", "1\n2\n3\n4\n"}}},
    });
}

// Each input line takes the next side line, and several -u files act as one longer file: s1 then
// s2 give 1 to the first line and 2 to the second. Once the side lines run out, the input lines
// pass unchanged rather than being dropped. With -+3 the reading starts again from the first side
// line, so when no file has any line the search for one has to stop after a fruitless round.
TEST(SideFiles, ReadInStep) {
    // Three lines, more than any set of side files here supplies, so that running out or starting
    // over shows in the last line. In the left and right case s1 has one line and s2 has two: b
    // gets no left text but still gets y on its right. The VXFILES list counts from one, so //2
    // picks s out of x;s.
    const std::string three = "a\nb\nc\n";
    vx_e2e::run_cases({
        {.name = "a two-line side file against three lines", .args = {"-uside"}, .in = three, .out = "L1a\nL2b\nc\n", .files = {{"side", "L1\nL2\n"}}},
        {.name = "-+3 starts it over", .args = {"-uside", "-+3"}, .in = three, .out = "L1a\nL2b\nL1c\n", .files = {{"side", "L1\nL2\n"}}},
        {.name = "two files in turn", .args = {"-us1", "-us2"}, .in = three, .out = "1a\n2b\nc\n", .files = {{"s1", "1\n"}, {"s2", "2\n"}}},
        {.name = "a missing one is passed over", .args = {"-umissing", "-us2"}, .in = three, .out = "2a\nb\nc\n", .files = {{"s2", "2\n"}}},
        {.name = "a -: line takes no side line", .args = {"-:X", "-uside"}, .in = three, .out = "XL1a\nL2b\nc\n", .files = {{"side", "L1\nL2\n"}}},
        {.name = "left and right run independently", .args = {"-us1", "-Us2"}, .in = three, .out = "1ax\nby\nc\n", .files = {{"s1", "1\n"}, {"s2", "x\ny\n"}}},
        {.name = "every side empty with -+3 ends", .args = {"-uempty", "-umissing", "-+3"}, .in = three, .out = three, .files = {{"empty", ""}}},
        {.name = "-u switches the width off", .args = {"-us1", "-w2"}, .in = "abcd\n", .out = "1abcd\n", .files = {{"s1", "1\n"}}},
        {.name = "//# names a side file", .args = {"-u//2"}, .in = "a\n", .out = "Sa\n", .files = {{"s", "S\n"}}, .env = {"VXFILES=x;s"}},
    });
}

// An output file that is also an input would be emptied before it is read,
// or, appended to, read without end: such a name is passed over.
TEST(InputFiles, OutputFileThatIsAnInput) {
    // The message shows the output name as typed, not the input it collides with, so the cases
    // using ./a.txt and the link l spell out their own text. Both show that the check goes by the
    // file itself and not by comparing names.
    const std::string message = "Output file a.txt is also an input: not used\n";
    // Refusing a name drops only that name: a later -^ is used in its place, and with none left
    // the lines go to standard output. The after lists matter as much as the output, since an
    // input emptied on opening would show only there. In the walk case sub/out sorts between sub/a
    // and sub/z, so the walk meets it while it is being written; it is left out without a message,
    // and the file ends up with A and Z once each.
    vx_e2e::run_cases({
        {.name = "the input stays, the output goes to standard output", .args = {"-fa.txt", "-^a.txt"}, .in = "",
         .out = "A\n", .err = message, .files = {{"a.txt", "A\n"}}, .after = {{"a.txt", "A\n"}}},
        {.name = "the next name is used", .args = {"-fa.txt", "-^a.txt", "-^b.out"}, .in = "", .out = "", .err = message,
         .files = {{"a.txt", "A\n"}}, .after = {{"a.txt", "A\n"}, {"b.out", "A\n"}}},
        {.name = "appending would never end", .args = {"-fa.txt", "-^a.txt", "-+1"}, .in = "", .out = "A\n", .err = message,
         .files = {{"a.txt", "A\n"}}, .after = {{"a.txt", "A\n"}}},
        {.name = "a match of -F counts too", .args = {"-F*.txt", "-^./a.txt", "-X2"}, .in = "", .out = "A\n",
         .err = "Output file ./a.txt is also an input: not used\n", .files = {{"a.txt", "A\n"}}, .after = {{"a.txt", "A\n"}}},
        {.name = "the walk never reads the run's own output", .args = {"-fsub", "-+0", "-^sub/out", "-X2"}, .in = "",
         .out = "", .files = {{"sub/a", "A\n"}, {"sub/z", "Z\n"}}, .after = {{"sub/out", "A\nZ\n"}}},
        {.name = "a link to an input counts too", .args = {"-fa.txt", "-^l"}, .in = "", .out = "A\n",
         .err = "Output file l is also an input: not used\n", .files = {{"a.txt", "A\n"}}, .after = {{"a.txt", "A\n"}},
         .links = {{"l", "a.txt"}}},
    });
}
