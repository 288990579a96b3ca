// The pseudo-terminal harness itself, with stty and cat as the children.
#include <gtest/gtest.h>

#include "e2e.h"
#include "pty.h"

namespace {

using vx_e2e::escaped;
using vx_e2e::PtyProcess;

TEST(PtyHarness, TheChildHasTheTerminalAndItsSize) {
    auto p = PtyProcess::spawn({"/bin/stty", "-a"}, 30, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wait(5000), 0);
    const std::string out = p->read_for(100);
    EXPECT_NE(out.find("rows 30; columns 100"), std::string::npos) << escaped(out);
    EXPECT_NE(out.find(" icanon "), std::string::npos) << escaped(out);
}

TEST(PtyHarness, TypedBytesReachTheChildAndItsOutputComesBack) {
    auto p = PtyProcess::spawn({"/bin/cat"});
    ASSERT_NE(p, nullptr);
    p->send("hello\n");
    // The terminal echoes the line, then cat writes it: twice, with CR LF.
    const std::string out = p->read_until("hello\r\nhello\r\n", 5000);
    EXPECT_EQ(out, "hello\r\nhello\r\n") << escaped(out);
    p->send("\x04");  // end of input at the start of a line
    EXPECT_EQ(p->wait(5000), 0);
}

TEST(PtyHarness, TheModeAChildLeavesIsReadAfterItsEnd) {
    auto p = PtyProcess::spawn({"/bin/stty", "raw", "-echo"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wait(5000), 0);
    const struct termios t = p->mode();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST(PtyHarness, ASignalEndAndAChildThatRunsOn) {
    auto p = PtyProcess::spawn({"/bin/sleep", "10"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wait(100), -1);
    p->send("\x03");  // Ctrl-C in the default mode is SIGINT
    EXPECT_EQ(p->wait(5000), 128 + SIGINT);
}

}  // namespace
