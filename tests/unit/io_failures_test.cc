// Whole command lines run in-process on the fake system: a full disk on an
// output, a read error in an input. Each failure is named, the code is 1,
// and nothing else is lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "fake_system.h"
#include "fresh_process.h"

namespace vx {
namespace {

struct Outcome {
    int code;
    std::string out, err;
};

// The system comes in by reference, so a test can plan the failures before the run and look at
// files and open handles after it.
Outcome run(fake::FakeSystem& system, std::vector<std::string> args) {
    Words words{"vx"};
    words.insert(words.end(), args.begin(), args.end());
    // Many runs share one test process, so the state is reset before each run and not left to the
    // test before it.
    fake::fresh_process_state();
    const int code = run_program(system, words, {});
    return {code, system.output(), system.error()};
}

std::string numbered_lines(const std::string& prefix, int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\n";
    return s;
}

TEST(WriteFailures, FullDiskOnTheOutputFile) {
    fake::FakeSystem system;
    const std::string lines = numbered_lines("line ", 100);
    system.add_file("in", lines);
    // The lines come to 792 bytes in all, so the disk fills early, with most of the text still
    // unwritten.
    system.fail_writes_after("out", 50);
    const Outcome o = run(system, {"-fin", "-^out", "-Ethe end\n"});
    EXPECT_EQ(o.code, 1);
    // Comparing all of standard error also proves that the failure is named once, not for every
    // write that follows.
    EXPECT_EQ(o.err, "vx: write error on out: No space left on device\n");
    // 50 bytes are seven lines of 7 bytes and the "l" of the eighth: what fits is kept even when
    // the cut falls inside a line.
    EXPECT_EQ(system.content("out"), lines.substr(0, 50));  // all that fitted
    EXPECT_EQ(o.out, "");
}

TEST(WriteFailures, FullDiskOnStandardOutput) {
    fake::FakeSystem system;
    const std::string lines = numbered_lines("line ", 100);
    system.set_input(lines);
    system.fail_writes_after(fake::FakeSystem::kOutput, 50);
    // -X99 writes its report on standard error after the failure.
    const Outcome o = run(system, {"-gline", "-X99"});
    EXPECT_EQ(o.code, 1);
    // The report still appears, after the error message, so a failed standard output does not
    // silence standard error.
    EXPECT_EQ(o.err, "vx: write error on standard output: No space left on device\n\nMemory get/free level=0\n");
    EXPECT_EQ(o.out, lines.substr(0, 50));
}

TEST(WriteFailures, ForcedCodesStillDecide) {
    fake::FakeSystem system;
    system.set_input("a\n");
    system.fail_writes_after(fake::FakeSystem::kOutput, 0);
    // No byte can be written, which gives code 1 in the other tests; here the 7 from the option
    // wins.
    EXPECT_EQ(run(system, {"-.7"}).code, 7);
}

TEST(WriteFailures, AClosedPipeEndsQuietly) {
    fake::FakeSystem system;
    system.set_input(numbered_lines("x", 10));
    // EPIPE replaces the full-disk error of the tests above. The code is still 1, but no message
    // is written.
    system.fail_writes_after(fake::FakeSystem::kOutput, 0, EPIPE);
    const Outcome o = run(system, {});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "");
}

TEST(ReadFailures, ReadErrorInTheSecondOfThreeInputs) {
    fake::FakeSystem system;
    system.add_file("a", numbered_lines("a", 3));
    system.add_file("b", numbered_lines("b", 3));
    system.add_file("c", numbered_lines("c", 3));
    // Each line of b is 3 bytes, so the error comes exactly between "b2\n" and "b3\n".
    system.fail_reads_at("b", 6);  // after "b1\nb2\n"
    const Outcome o = run(system, {"-fa", "-fb", "-fc"});
    EXPECT_EQ(o.code, 1);
    // The lines read before the error are kept, b3 is lost, and c is still read in full.
    EXPECT_EQ(o.out, "a1\na2\na3\nb1\nb2\nc1\nc2\nc3\n");
    EXPECT_EQ(o.err, "vx: read error on b: Input/output error\n");
    // The input that failed must be closed as well as the two that were read to the end.
    EXPECT_EQ(system.open_files(), 0);
}

TEST(ReadFailures, OnStandardInputAndOnTheBlockPath) {
    fake::FakeSystem system;
    system.set_input("s1\ns2\n");
    // Three bytes are just "s1\n", so one whole line arrives before the error and must still be
    // written.
    system.fail_reads_at(fake::FakeSystem::kInput, 3);
    const Outcome o = run(system, {});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "s1\n");
    EXPECT_EQ(o.err, "vx: read error on standard input: Input/output error\n");
}

}  // namespace
}  // namespace vx
