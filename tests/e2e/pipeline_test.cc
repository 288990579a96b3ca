// End-to-end: the line pipeline and the output stage over the -: lines and
// standard input, each stage's rules and the order in which stages act.
#include <gtest/gtest.h>

#include "e2e.h"

using namespace std::string_literals;
using vx_e2e::Case;
using vx_e2e::repeat;

namespace {
const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
}

// The space at a break counts towards the width. With -w10, "hello " leaves no room for "world",
// so the line ends after its space; with -w5, "hello" fills the line and the space that falls on
// the break is dropped.
TEST(Output, WidthAndWrapping) {
    // -W2 and -W3 fill short lines up to the width, so "gh" gets six spaces under -w8. The -x20
    // code is 1 although "abcdefg" comes out as three lines, because the count is taken before
    // wrapping.
    vx_e2e::run_cases({
        {.name = "-w10", .args = {"-w10"}, .in = "hello world again\n", .out = "hello \nworld \nagain\n"},
        {.name = "-w5", .args = {"-w5"}, .in = "hello world\n", .out = "hello\nworld\n"},
        {.name = "-w3 cuts words", .args = {"-w3"}, .in = "abcdefg", .out = "abc\ndef\ng"},
        {.name = "-w3 -W1 protects words", .args = {"-w3", "-W1"}, .in = "abcdefg", .out = "abcdefg"},
        {.name = "-w8 -W2 pads and wraps", .args = {"-w8", "-W2"}, .in = "ab cd ef gh\n", .out = "ab cd ef\ngh      \n"},
        {.name = "-w8 -W3 pads without breaking", .args = {"-w8", "-W3"}, .in = "ab\nabcdefghij\n", .out = "ab      \nabcdefghij\n"},
        {.name = "-w counts lines handed to the writer for -x20", .args = {"-w3", "-x20"}, .in = "abcdefg\n", .out = "abc\ndef\ng\n", .code = 1},
    });
}

// A # in an affix becomes a number when -# is given and is plain text otherwise. Numbering goes on
// from the value after -#, so -#10 starts at 11; a second -#0 switches to input line numbers, so
// with -i3 line c gets 3. In -E the number is the final count, 2 for two lines.
TEST(Output, AffixesAndNumbers) {
    vx_e2e::run_cases({
        {.name = "-e; on two lines", .args = {"-e;"}, .in = "a\nb\n", .out = "a;b;"},
        {.name = "-b# numbered", .args = {"-b#", "-#"}, .in = "x\ny\n", .out = "1x\n2y\n"},
        {.name = "-b# without numbering", .args = {"-b#"}, .in = "x\n", .out = "#x\n"},
        {.name = "-b[ -b]", .args = {"-b[", "-b]"}, .in = "x\n", .out = "[]x\n"},
        {.name = "an empty -: line writes nothing, not even affixes", .args = {"-:", "-b>", "-c0"}, .in = "", .out = ""},
        {.name = "-b# -#10", .args = {"-b#", "-#10"}, .in = "a\nb\n", .out = "11a\n12b\n"},
        {.name = "-b# -#0 -#0 numbers by input line", .args = {"-b#", "-#0", "-#0", "-i3"}, .in = "a\nb\nc\nd\n", .out = "3c\n4d\n"},
        {.name = "-B# -#", .args = {"-B#:", "-#"}, .in = "a\nb\n", .out = "1:a\nb\n"},
        {.name = "-E# -#", .args = {"-E#", "-#"}, .in = "a\nb\n", .out = "a\nb\n2"},
        {.name = "-B and -E around the output", .args = {"-B<", "-E>"}, .in = "a\n", .out = "<a\n>"},
        {.name = "-V sends affixes to standard error", .args = {"-V", "-b>"}, .in = "a\nb\n", .out = "a\nb\n", .err = ">>"},
        {.name = "-c0 with -B and -E only", .args = {"-c0", "-B[", "-E]"}, .in = "x\n", .out = "[]"},
    });
}

TEST(Output, RangeLimitAndBlankLines) {
    vx_e2e::run_cases({
        {.name = "-N3 on ten lines with -x14", .args = {"-N3", "-x14"}, .in = ten, .out = "1\n2\n3\n", .code = 2},
        {.name = "-N3 -x20 counts written lines", .args = {"-N3", "-x20"}, .in = ten, .out = "1\n2\n3\n", .code = 3},
        {.name = "-o2O3", .args = {"-o2O3"}, .in = ten, .out = "2\n3\n"},
        {.name = "-o2O3 -N1: -N counts only written lines", .args = {"-o2O3", "-N1"}, .in = ten, .out = "2\n"},
        {.name = "-y1 drops blank lines", .args = {"-y1"}, .in = "a\n\n \nb\n", .out = "a\nb\n"},
        {.name = "-y0 shrinks blank runs", .args = {"-y0"}, .in = "a\n\n\t\n\nb\n\n", .out = "a\n\nb\n\n"},
        {.name = "-y0 -y1 drop all blank lines", .args = {"-y0", "-y1"}, .in = "a\n\n\nb\n", .out = "a\nb\n"},
        {.name = "-x15 on a dropped blank line", .args = {"-y1", "-x15"}, .in = "a\n\n", .out = "a\n", .code = 2},
        {.name = "-Y0 paragraphs", .args = {"-Y0"}, .in = "a\nb\n\nc\n", .out = "a b  \n\nc "},
        {.name = "-Y1 joins all input", .args = {"-Y1", "-x11"}, .in = "a\nb\n", .out = "a b ", .code = 2},
        {.name = "-X11 writes a scan line", .args = {"-X11"}, .in = "a\n", .out = "a\n", .err = "--------  scan [1]:   \x1b[K\r"},
    });
}

// -X3 waits for output, so -gzz, which drops the line, gives no header; -X6 lists the input
// anyway. The -: lines and standard input both carry number 1 under -X4, so the -: lines do not
// use up an input number.
TEST(Output, HeadersForStandardInputAndColonLines) {
    vx_e2e::run_cases({
        {.name = "-X3 header on standard error once there is output", .args = {"-X3"}, .in = "a\n", .out = "a\n", .err = "\nINPUT [1]: STDIN:\r\n"},
        {.name = "-X3 no header without output", .args = {"-X3", "-gzz"}, .in = "a\n", .out = ""},
        {.name = "-X4 header on the output stream", .args = {"-X4"}, .in = "a\n", .out = "\nINPUT [1]: STDIN:\na\n"},
        {.name = "-X4 -: lines get their own header", .args = {"-X4", "-:x\n"}, .in = "a\n", .out = "\nINPUT [1]: CMD LINE:\nx\n\na\n"},
        {.name = "-X6 lists every input", .args = {"-X6", "-gzz"}, .in = "a\n", .out = "INPUT [1]: STDIN:\n"},
    });
}

TEST(Pipeline, Selection) {
    // -y2 compares with the line before, so the last a in a, a, b, a stays. -y-2 drops "a cat sat"
    // after "b cat ran" although words 1 and 3 differ, and keeps "b cats" because word 2 differs.
    // The line with the -p text is dropped, while the line with the -P text is the first one
    // written again.
    vx_e2e::run_cases({
        {.name = "-i3I5 over standard input", .args = {"-i3I5"}, .in = ten, .out = "3\n4\n5\n"},
        {.name = "-I3 -i7", .args = {"-I3", "-i7"}, .in = ten, .out = "1\n2\n3\n7\n8\n9\n10\n"},
        {.name = "-x1 -i5 on three lines", .args = {"-x1", "-i5"}, .in = "a\nb\nc\n", .out = "", .code = 2},
        {.name = "-gfoo", .args = {"-gfoo"}, .in = "a foo\nb\nfoo\nc\n", .out = "a foo\nfoo\n"},
        {.name = "-gfoo -!2", .args = {"-gfoo", "-!2"}, .in = "x\nfoo\na\nb\nc\nfoo\nd\n", .out = "foo\na\nb\nfoo\nd\n"},
        {.name = "-gfoo -(> marks", .args = {"-gfoo", "-(>"}, .in = "a\nfoo\n", .out = "a\n>foo\n"},
        {.name = "-gfoo -)< closes after", .args = {"-gfoo", "-)<"}, .in = "foo\nb\n", .out = "foo\n<b\n"},
        {.name = "no -) texts after a blank line", .args = {"-g ", "-(<", "-)>"}, .in = " \na \n", .out = "< \n<a \n>"},
        {.name = "a line the mask empties is blank", .args = {"-mab", "-)>", "-gthe"}, .in = "the x\n", .out = ""},
        {.name = "-G0 whole line against a -: line", .args = {"-G0", "-gabc", "-:abc", "-c0"}, .in = "", .out = "abc"},
        {.name = "-G0 whole line against a file line", .args = {"-G0", "-gabc"}, .in = "abc\n", .out = ""},
        {.name = "-J1 all grips", .args = {"-ga", "-gb", "-J1"}, .in = "a\nab\nb\n", .out = "ab\n"},
        {.name = "-x7 on a grip", .args = {"-gfoo", "-x7"}, .in = "foo\n", .out = "foo\n", .code = 2},
        {.name = "-x7 without a grip", .args = {"-gfoo", "-x7"}, .in = "bar\n", .out = "", .code = 0},
        {.name = "-x21 on a grip drop", .args = {"-gfoo", "-x21"}, .in = "bar\n", .out = "", .code = 2},
        {.name = "-x0 on any event", .args = {"-gfoo", "-x0"}, .in = "bar\n", .out = "", .code = 2},
        {.name = "plain word drops lines", .args = {"foo"}, .in = "a foo\nb\n", .out = "b\n"},
        {.name = "plain words any", .args = {"foo", "bar"}, .in = "foo\nbar\nfoo bar\nx\n", .out = "x\n"},
        {.name = "plain words with -J2 all", .args = {"-J2", "foo", "bar"}, .in = "foo\nbar\nfoo bar\nx\n", .out = "foo\nbar\nx\n"},
        {.name = "-~foo -C1", .args = {"-~foo", "-C1"}, .in = "FOO\nfoo\nx\n", .out = "x\n"},
        {.name = "-x16 on a non-grip drop", .args = {"-~foo", "-x16"}, .in = "foo\n", .out = "", .code = 2},
        {.name = "-y2 on a, a, b, a", .args = {"-y2"}, .in = "a\na\nb\na\n", .out = "a\nb\na\n"},
        {.name = "-y-2 compares from word 2", .args = {"-y-2"}, .in = "b cat ran\na cat sat\nb cats\n", .out = "b cat ran\nb cats\n"},
        {.name = "-pSTART -PEND toggles", .args = {"-pSTART", "-PEND"}, .in = "a\nSTART\nb\nEND\nc\n", .out = "a\nEND\nc\n"},
        {.name = "-x2 on a marker", .args = {"-pX", "-x2"}, .in = "X\n", .out = "", .code = 2},
        {.name = "empty first marker starts switched off", .args = {"-p", "-PEND"}, .in = "a\nEND\nb\n", .out = "END\nb\n"},
    });
}

// -l and -s count from 1 and include their first letter or word, and -L and -S their last: -l3 -L5
// gives cde. A -d and -D pair cuts off the line feed as well, and a line without the delimiters
// writes nothing, so "none" leaves no trace. In word mode a digit or underscore does not extend a
// word: 2cat and cat_x change, catalog does not.
TEST(Pipeline, CuttingAndRewriting) {
    // -x6 is set by a replacement that left the line as it was, not by one that changed it. -j9
    // limits the replacement to gripped lines and still writes the others. -mbar writes just the
    // matching text, without a line feed, and -t3 turns the text round but leaves the line feed at
    // the end.
    vx_e2e::run_cases({
        {.name = "-l3 -L5", .args = {"-l3", "-L5"}, .in = "abcdefghij\n", .out = "cde\n"},
        {.name = "-x3 letter gaps", .args = {"-l3", "-x3"}, .in = "abc\n", .out = "c\n", .code = 2},
        {.name = "-s3 -S5", .args = {"-s3", "-S5"}, .in = "one two three four five six\n", .out = " three four five \n"},
        {.name = "-x4 word gaps", .args = {"-s2", "-x4"}, .in = "a b\n", .out = " b\n", .code = 2},
        {.name = "-dA -DB cuts", .args = {"-dA", "-DB"}, .in = "xAyBz\nnone\n", .out = "y"},
        {.name = "-dab -Dcd -n0 -n1", .args = {"-dab", "-Dcd", "-n0", "-n1"}, .in = "xxabYYcdZZcd\n", .out = "abYYcdZZcd"},
        {.name = "-x5 on a cut", .args = {"-dA", "-x5"}, .in = "xAy\n", .out = "y\n", .code = 2},
        {.name = "-qa -rb", .args = {"-qa", "-rb"}, .in = "banana\n", .out = "bbnbnb\n"},
        {.name = "-x6 when a pass left the line unchanged", .args = {"-x6", "-qa", "-rb"}, .in = "xyz\n", .out = "xyz\n", .code = 2},
        {.name = "-x6 stays 0 when every line changed", .args = {"-x6", "-qa", "-rb"}, .in = "a\n", .out = "b\n", .code = 0},
        {.name = "-Qab -Rx", .args = {"-Qab", "-Rx"}, .in = "AbAB\n", .out = "xx\n"},
        {.name = "-qa -rb -j9 -gx replaces only gripped lines", .args = {"-qa", "-rb", "-j9", "-gx"}, .in = "ax\na\n", .out = "bx\na\n"},
        {.name = "-j6 word mode", .args = {"-j6", "-qcat", "-rdog"}, .in = "cat catalog 2cat cat_x\n", .out = "dog catalog 2dog dog_x\n"},
        {.name = "-j2 at the start only", .args = {"-j2", "-qab", "-rX"}, .in = "abab\n", .out = "Xab\n"},
        {.name = "-mbar", .args = {"-mbar"}, .in = "foo bar baz\n", .out = "bar"},
        {.name = "-x8 on a mask", .args = {"-mbar", "-x8"}, .in = "bar\n", .out = "bar", .code = 2},
        {.name = "-t0 -x9", .args = {"-t0", "-x9"}, .in = "a\tb\n", .out = "a b\n", .code = 2},
        {.name = "-T0 -x10", .args = {"-T0", "-x10"}, .in = "  ab  \n", .out = "ab\n", .code = 2},
        {.name = "-a -x12", .args = {"-a", "-x12"}, .in = "a \t b\n", .out = "a b\n", .code = 2},
        {.name = "-t1", .args = {"-t1"}, .in = "abc\xe4\n", .out = "ABC\xe4\n"},
        {.name = "-t2", .args = {"-t2"}, .in = "ABC\n", .out = "abc\n"},
        {.name = "-A< -x13", .args = {"-A<", "-x13"}, .in = "ab\n", .out = "<a<b\n", .code = 2},
        {.name = "-t3 reverses", .args = {"-t3"}, .in = "abc\n", .out = "cba\n"},
    });
}

// The first case tells the two orders apart: -t3 makes dcba and -l1 -L2 then takes dc, while
// cutting first would give ba. Likewise -y2 sees A twice after -t1 and drops the second, and -~foo
// drops the line that the replacement made from a.
TEST(Pipeline, StageOrder) {
    vx_e2e::run_cases({
        {.name = "-t3 acts before -l", .args = {"-t3", "-l1", "-L2"}, .in = "abcd\n", .out = "dc\n"},
        {.name = "-T0 before the width", .args = {"-T0", "-w3"}, .in = "   ab cd\n", .out = "ab \ncd\n"},
        {.name = "-m after the replacement", .args = {"-qfoo", "-rbar", "-mbar"}, .in = "a foo b\n", .out = "bar"},
        {.name = "-A after -t1", .args = {"-t1", "-A-"}, .in = "ab\n", .out = "-A-B\n"},
        {.name = "-g sees the line after -l", .args = {"-l3", "-gab"}, .in = "abab\nxxcd\n", .out = "ab\n"},
        {.name = "non-grip after replacement", .args = {"-qa", "-rfoo", "-~foo"}, .in = "a\nb\n", .out = "b\n"},
        {.name = "-y2 sees rewritten lines", .args = {"-t1", "-y2"}, .in = "a\nA\nb\n", .out = "A\nB\n"},
    });
}

// The value after -# is added to the count: 100 + 10 = 110. With the second -#0 the input lines
// are counted, so the code is 110 even though -gzz writes nothing.
TEST(Pipeline, CountsAcrossRuns) {
    vx_e2e::run_cases({
        {.name = "-x20 on ten lines", .args = {"-x20"}, .in = ten, .out = ten, .code = 10},
        {.name = "-x20 -#100", .args = {"-x20", "-#100"}, .in = ten, .out = ten, .code = 110},
        {.name = "-x20 -#100 -#0 counts input lines", .args = {"-x20", "-#100", "-#0", "-gzz"}, .in = ten, .out = "", .code = 110},
    });
}

// A run that keeps only lines holding one string searches whole blocks;
// the lines it writes must be exactly those the line-by-line path keeps,
// across block boundaries, at the line width and for the last line.
TEST(Pipeline, GripSearchOverBlocks) {
    // rare and common are collected by a plain search of each line, independent of the program,
    // and serve as the expected outputs.
    std::string input, rare, common;
    for (int i = 0; i < 40000; ++i) {
        std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? " the" : " a");
        // The multiples of 4999 below 40000 run from 0 to 39992, nine lines, which is the -x20
        // code expected below. Changing this step or the loop bound changes that code.
        if (i % 4999 == 0) line += " needle";
        line += "\n";
        input += line;
        if (line.find("needle") != std::string::npos) rare += line;
        if (line.find("the") != std::string::npos) common += line;
    }
    // A hit cut in two by the line width is in neither piece.
    const std::string cut = std::string(21840, 'x') + "needle\n";
    // The long line has 21840 + 6 characters before its line feed, so a width of 21844 leaves
    // "need" on one side and "le" on the other. This second line, 106 characters long, fits and
    // must still be found after it.
    const std::string whole = std::string(100, 'y') + "needle\n";
    const std::string warning = "\nWARNING: Line width over capacity (21844).\n";
    // -x1 gives 0 although no line is written, so lines the search skips must still count as
    // taken. Under -G3 an upper case string finds lower case text.
    vx_e2e::run_cases({
        {.name = "a rare string", .args = {"-gneedle"}, .in = input, .out = rare},
        {.name = "a common string", .args = {"-gthe"}, .in = input, .out = common},
        {.name = "folded", .args = {"-gNEEDLE", "-G3"}, .in = input, .out = rare},
        {.name = "a hit across the width cut", .args = {"-gneedle"}, .in = cut + whole, .out = whole, .err = warning},
        {.name = "the last line without a line feed", .args = {"-gneedle"}, .in = "a\nb needle", .out = "b needle"},
        {.name = "-x1 sees the lines passed over", .args = {"-gnone", "-x1"}, .in = input, .out = "", .code = 0},
        {.name = "-x20 counts only written lines", .args = {"-gneedle", "-x20"}, .in = input, .out = rare, .code = 9},
    });
}

// -t0, -t1 and -t2 alone change bytes one for one and move whole blocks;
// the result must be the line-by-line one.
TEST(Pipeline, ByteMapsOverBlocks) {
    // 30000 bytes and a line feed, over the width of 21844. The output must hold the line whole,
    // with no break where the width fell, and the warning comes once.
    const std::string long_line = repeat("aB\t", 10000) + "\n";
    // The s suffix keeps the NUL inside the string; made from a plain literal, it would end after
    // A. The NUL is expected to come out as a space.
    vx_e2e::run_cases({
        {.name = "-t0 -t1 together", .args = {"-t0", "-t1"}, .in = "a\tb\xe4\n", .out = "A B\xe4\n"},
        {.name = "-t1 -t2: upper case wins", .args = {"-t1", "-t2"}, .in = "aB\n", .out = "AB\n"},
        {.name = "-t2 with NUL bytes", .args = {"-t2"}, .in = "A\0B"s, .out = "a b"},
        {.name = "-t1 on a long line keeps the width warning", .args = {"-t1"}, .in = long_line, .out = repeat("AB\t", 10000) + "\n",
         .err = "\nWARNING: Line width over capacity (21844).\n"},
        {.name = "-t0 with -x9 goes line by line", .args = {"-t0", "-x9"}, .in = "a\tb\n", .out = "a b\n", .code = 2},
    });
}

// Every event of the stages also sets the code under -x0 ("all").
TEST(Pipeline, EveryEventUnderSelectorZero) {
    struct Run {
        std::vector<std::string> args;  // -x0 is added
        std::string in, out;
    };
    // The number beside each row is the selector for that event alone. Selector 20 has no row
    // because it gives a count of lines and does not report an event.
    const Run runs[] = {
        {{"-pX"}, "X\n", ""},              // 2 a marker
        {{"-l2"}, "ab\n", "b\n"},          // 3 letter gaps
        {{"-s2"}, "a b\n", " b\n"},        // 4 word gaps
        {{"-da"}, "xay\n", "y\n"},         // 5 a delimiter cut
        {{"-qz", "-rb"}, "a\n", "a\n"},    // 6 a replacement left the line as it was
        {{"-ga"}, "a\n", "a\n"},           // 7 a grip
        {{"-ma"}, "a\n", "a"},              // 8 a mask
        {{"-t0"}, "\t\n", " \n"},          // 9 a tab
        {{"-T0"}, " a\n", "a\n"},          // 10 trimmed
        {{"-Y1"}, "a\n", "a "},             // 11 a joined line feed
        {{"-a"}, "a\n", "a\n"},            // 12 the -a stage
        {{"-A-"}, "a\n", "-a\n"},          // 13 the -A stage
        {{"-N1"}, "a\nb\n", "a\n"},        // 14 the limit
        {{"-y1"}, "\n", ""},                // 15 a dropped blank line
        {{"-~a"}, "a\n", ""},               // 16 a non-grip drop
        {{"-gz"}, "a\n", ""},               // 21 a grip drop
    };
    std::vector<Case> cases;
    for (const Run& r : runs) {
        std::vector<std::string> args = r.args;
        args.push_back("-x0");
        // The case name takes the first word, so a row needs at least one option.
        cases.push_back({.name = "-x0 " + r.args[0], .args = args, .in = r.in, .out = r.out, .code = 2});
    }
    // The counterpart to the rows above: without it, a program that gave 2 for each -x0 run would
    // pass.
    cases.push_back({.name = "-x0 without any event", .args = {"-x0"}, .in = "a\n", .out = "a\n", .code = 0});
    vx_e2e::run_cases(cases);
}

TEST(Output, ProgramPathAndDirectory) {
    const std::string path = VX_BINARY;
    // The directory keeps its closing slash: /a/b/vx gives /a/b/, and the ! of the -: line follows
    // directly. No line feed is added, and the input line x is not copied to the output.
    vx_e2e::run_cases({
        {.name = "-c2 writes the program's path", .args = {"-c2"}, .in = "x\n", .out = path},
        {.name = "-c1 writes its directory", .args = {"-c1", "-:!"}, .in = "x\n", .out = path.substr(0, path.rfind('/') + 1) + "!"},
        {.name = "-V sends it to standard error", .args = {"-c2", "-V"}, .in = "", .out = "", .err = path},
    });
}
