// End-to-end: outputs that cannot be written, a closed pipe, and the
// memory report and -N0 faults mended with them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e.h"

using vx_e2e::Case;

TEST(Failures, OutputsThatCannotBeWritten) {
    vx_e2e::run_cases({
        {.name = "standard output on a full disk", .args = {}, .in = "a\n", .out = "",
         .err = "vx: write error on standard output: No space left on device\n", .code = 1, .out_to = "/dev/full"},
        {.name = "an -^ file on a full disk", .args = {"-^/dev/full", "-:x"}, .in = "", .out = "",
         .err = "vx: write error on /dev/full: No space left on device\n", .code = 1},
        {.name = "-. still decides the code", .args = {"-.5"}, .in = "a\n", .out = "",
         .err = "vx: write error on standard output: No space left on device\n", .code = 5, .out_to = "/dev/full"},
        {.name = "every run that writes to it ends with 1", .args = {"-:x", "-;", "-:y"}, .in = "", .out = "",
         .err = "vx: write error on standard output: No space left on device\n", .code = 1, .out_to = "/dev/full"},
    });
}

TEST(Failures, MendedFaults) {
    vx_e2e::run_cases({
        {.name = "-X99 after a stage changed a long line", .args = {"-L9", "-X99"}, .in = "foo\tthe Foo  foo the\n",
         .out = "foo\tthe F\n", .err = "\nMemory get/free level=0\n"},
        {.name = "-X99 after filewise output: the names of the last output are released",
         .args = {"-{3", "-X13", "-X99", "-fa.txt"}, .in = "", .out = "", .err = "\nMemory get/free level=0\n",
         .files = {{"a.txt", "a\n"}}, .env = {"TMPDIR=."}},
        {.name = "-X99 after filewise output on standard input", .args = {"-{3", "-X99"}, .in = "a\n", .out = "a\n",
         .err = "\nMemory get/free level=0\n"},
        {.name = "-N0 closes standard input for later runs", .args = {"-N0", "-;", "-Ex"}, .in = "a\n", .out = "x"},
    });
}

// A reader that goes away: vx ends as soon as it writes into the closed
// pipe, quietly, however much input is left.
TEST(Failures, AClosedPipeEndsAtOnceAndQuietly) {
    char tmpl[] = "/tmp/vx-pipe-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cmd = "cd " + dir + " && yes | head -c 50000000 | " VX_BINARY " 2>err | head -1 >out";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("bash -c '" + cmd + "'").c_str()), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(vx_e2e::read_file(dir + "/out"), "y\n");
    EXPECT_EQ(vx_e2e::read_file(dir + "/err"), "");
    EXPECT_LT(seconds, 10.0);  // generous: it ends at the first write after head has gone
    vx_e2e::remove_tree(dir);
}
