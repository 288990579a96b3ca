// Ctrl-Break: the handler's exit code and temporary file, the signals it
// answers, and the hold that keeps them back. Each break runs in a child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/break.h"
#include "platform/signals.h"

namespace vx {
namespace {

bool exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

std::string make_temp_file() {
    char name[] = "/tmp/vx-break-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) ::close(fd);
    return name;
}

TEST(CtrlBreakDeathTest, EachBreakSignalEndsWithTheCodeAndDeletesTheTemporaryFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const std::string temp = make_temp_file();
        ASSERT_TRUE(exists(temp));
        EXPECT_EXIT(
            {
                set_break_exit_code(7);
                set_current_temp_file(temp);
                install_ctrl_break();
                raise(signal_number);
                std::_Exit(99);  // not reached
            },
            testing::ExitedWithCode(7), "")
            << signal_number;
        EXPECT_FALSE(exists(temp)) << signal_number;
        std::remove(temp.c_str());
    }
}

TEST(CtrlBreakDeathTest, TheCodeKeepsItsLowEightBitsAndNoFileIsNeeded) {
    EXPECT_EXIT(
        {
            set_break_exit_code(-1);
            clear_current_temp_file();
            install_ctrl_break();
            raise(SIGINT);
        },
        testing::ExitedWithCode(255), "");
}

TEST(CtrlBreakDeathTest, AHeldSignalActsWhenTheHoldEnds) {
    const std::string marker = make_temp_file();
    std::remove(marker.c_str());
    EXPECT_EXIT(
        {
            set_break_exit_code(5);
            install_ctrl_break();
            {
                platform::BreakSignalHold hold;
                raise(SIGTERM);
                // Still running: the work under the hold is finished.
                std::FILE* f = std::fopen(marker.c_str(), "w");
                if (f != nullptr) std::fclose(f);
            }
            std::_Exit(99);  // not reached: the signal acted
        },
        testing::ExitedWithCode(5), "");
    EXPECT_TRUE(exists(marker));
    std::remove(marker.c_str());
}

TEST(CtrlBreakDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            set_break_exit_code(9);
            install_ctrl_break();
            raise(SIGHUP);
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

TEST(CtrlBreak, TheCodeAndTheTemporaryName) {
    const std::int16_t before = break_exit_code();
    set_break_exit_code(12);
    EXPECT_EQ(break_exit_code(), 12);
    set_break_exit_code(before);

    EXPECT_TRUE(set_current_temp_file("/tmp/tmpAbC123"));
    EXPECT_STREQ(current_temp_file(), "/tmp/tmpAbC123");
    clear_current_temp_file();
    EXPECT_EQ(current_temp_file(), nullptr);
    // A name the handler could not delete is refused, and none is left set.
    EXPECT_TRUE(set_current_temp_file("/tmp/tmpOld"));
    EXPECT_FALSE(set_current_temp_file(std::string(kTempFileNameCapacity, 'a')));
    EXPECT_EQ(current_temp_file(), nullptr);
    EXPECT_TRUE(set_current_temp_file(std::string(kTempFileNameCapacity - 1, 'a')));
    EXPECT_FALSE(set_current_temp_file(std::string("a\0b", 3)));
    EXPECT_FALSE(set_current_temp_file(""));
    EXPECT_EQ(current_temp_file(), nullptr);
}

}  // namespace
}  // namespace vx
