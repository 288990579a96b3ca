// End-to-end: copying standard input, the -: lines, runs, option files and
// the line width.
#include <gtest/gtest.h>

#include "e2e.h"

using namespace std::string_literals;
using vx_e2e::Case;
using vx_e2e::repeat;

// Drives the built binary through tables of cases, each handed to run_cases with its words, its
// standard input and the bytes expected back. A field left out of a case keeps the default of
// Case, so the designated fields must stay in the order in which Case declares them. Inputs that
// hold a NUL byte need the s suffix, since a plain literal would end at the first one. Most cases
// use -: texts as markers, so the expected output shows which run wrote what and in which order.
TEST(Spine, CopiesStandardInput) {
    vx_e2e::run_cases({
        {.name = "no words copies bytes", .args = {}, .in = "a\tb\n\xff\xfe\r\n\nlast", .out = "a\tb\n\xff\xfe\r\n\nlast"},
        {.name = "NUL bytes become blanks", .args = {}, .in = "a\0b\n\0"s, .out = "a b\n "},
        {.name = "empty input", .args = {}, .in = "", .out = ""},
        {.name = "a lone dash holds no option", .args = {"-"}, .in = "x\n", .out = "x\n"},
    });
}

// A -: text goes out without a line feed, so "-:abc" and the input "def\n" join to "abcdef\n".
// With -c0 the waiting "def\n" must not show up at all.
TEST(Spine, ColonLines) {
    vx_e2e::run_cases({
        {.name = "-: before standard input, no line feed of its own", .args = {"-:abc"}, .in = "def\n", .out = "abcdef\n"},
        {.name = "-: lines in order", .args = {"-:a", "-:b"}, .in = "", .out = "ab"},
        {.name = "-c0 makes -: the only input", .args = {"-:abc", "-c0"}, .in = "def\n", .out = "abc"},
        {.name = "-c0 alone writes nothing", .args = {"-c0"}, .in = "def\n", .out = ""},
        {.name = "an empty -: line writes nothing", .args = {"-:", "-:x"}, .in = "", .out = "x"},
    });
}

// All runs share one standard input. With -N1 the first two runs take "a" and "b", and the third
// marks what is left as ">c" and ">d", so a run may not swallow lines it has read ahead but not
// used.
TEST(Spine, Runs) {
    vx_e2e::run_cases({
        {.name = "-; cuts runs", .args = {"-:a", "-;", "-:b"}, .in = "", .out = "ab"},
        {.name = "a run after a trailing -; has no options", .args = {"-:a", "-;"}, .in = "in\n", .out = "ain\n"},
        {.name = "the second run sees what the first left of standard input",
         .args = {"-:1", "-;", "-:2"}, .in = "x\n", .out = "1x\n2"},
        {.name = "a run that stops early leaves the rest of standard input to the next",
         .args = {"-N1", "-;", "-N1", "-;", "-b>"}, .in = "a\nb\nc\nd\n", .out = "a\nb\n>c\n>d\n"},
    });
}

// Standard input is empty here, so only -: texts can appear. In the first case "x" comes out
// before the file's "1", and the -; inside the file cuts [2] from [3]. The unclosed quote shows by
// its output: -: adds no line feed, so the one after "abc" must come from the word itself.
TEST(Spine, OptionFiles) {
    vx_e2e::run_cases({
        {.name = "runs around an option file in order",
         .args = {"-:x", "-<opts", "foo"},
         .in = "",
         .out = "x1[2][3]",
         .files = {{"opts", "-:1\n-:[2] -; -:[3]\n"}}},
        {.name = "a first -< in word 1 drops the words up to the last -<",
         .args = {"-<opts", "-:x", "-<more"},
         .in = "",
         .out = "12",
         .files = {{"opts", "-:1\n"}, {"more", "-:2\n"}}},
        {.name = "a missing option file is passed over", .args = {"-<missing"}, .in = "", .out = ""},
        {.name = "blank lines make no run; CR before LF dropped",
         .args = {"-<opts"},
         .in = "",
         .out = "ab",
         .files = {{"opts", "\n  \t\n\r\n-:a\r\n-:b\r"}}},
        {.name = "quotes group words and backslash-quote is a quote",
         .args = {"-<opts"},
         .in = "",
         .out = "a b|say \"hi\"|",
         .files = {{"opts", "\"-:a b\" -:|\n\"-:say \\\"hi\\\"\" -:|\n"}}},
        {.name = "an unclosed quote takes the line feed",
         .args = {"-<opts"},
         .in = "",
         .out = "abc\n",
         .files = {{"opts", "\"-:abc\n"}}},
    });
}

// The line feed counts towards the width: "abc\n" is 4 bytes, which warns at 4 but not at 5. In
// the last case the first run reads nothing because of -c0, so the warning at 100 comes from the
// second run, which names no width; 150 bytes would not reach the usual 21844.
TEST(Spine, LineWidth) {
    const std::string long_line = repeat("x", 30000) + "\n";
    const std::string warning = "\nWARNING: Line width over capacity (21844).\n";
    vx_e2e::run_cases({
        {.name = "a 30000-byte line passes whole, warned once", .args = {}, .in = long_line + long_line, .out = long_line + long_line, .err = warning},
        {.name = "a line of exactly the width warns", .args = {"-j-4"}, .in = "abc\n", .out = "abc\n", .err = "\nWARNING: Line width over capacity (4).\n"},
        {.name = "a line one short of the width does not", .args = {"-j-5"}, .in = "abc\n", .out = "abc\n"},
        {.name = "-j-100 keeps its width for later runs",
         .args = {"-j-100", "-c0", "-;", "-:x"},
         .in = repeat("y", 150),
         .out = "x" + repeat("y", 150),
         .err = "\nWARNING: Line width over capacity (100).\n"},
    });
}

// The long line would grow to 30000 * 100000 bytes, about 3 GB against a limit of 300 MB, while
// the line "a" before it needs only some 100 KB and fits.
TEST(Spine, ExhaustedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The macro returns from the test body, so the cases below are still compiled but do not run.
    GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
#endif
    // Every byte of a 30000-byte line gets 100000 bytes in front of it:
    // far more than the run may have.
    vx_e2e::run_cases({
        {.name = "an allocation that cannot be had", .args = {"-A" + repeat("x", 100000)}, .in = repeat("a", 30000),
         .out = "", .err = "\nLack of memory.", .code = 1, .memory_limit_mb = 300},
        // What was written before the fatal exit still goes out, on
        // standard output and in the -^ file.
        {.name = "lines before it are written", .args = {"-A" + repeat("x", 100000)}, .in = "a\n" + repeat("a", 30000),
         .out = repeat("x", 100000) + "a\n", .err = "\nLack of memory.", .code = 1, .memory_limit_mb = 300},
        {.name = "also in the output file", .args = {"-A" + repeat("x", 100000), "-^out"},
         .in = "a\n" + repeat("a", 30000), .out = "", .err = "\nLack of memory.", .code = 1,
         .after = {{"out", repeat("x", 100000) + "a\n"}}, .memory_limit_mb = 300},
    });
}
