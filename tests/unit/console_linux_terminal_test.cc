// The Linux terminal on a pseudo-terminal: raw mode and its end, timed
// reads, keys through the decoder in real time, the mode put back by a
// break, and no terminal at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/break.h"
#include "console/console.h"
#include "platform/linux_terminal.h"
#include "tests/e2e/pty.h"

namespace vx {
namespace {

using platform::LinuxTerminal;
using vx_e2e::PtyProcess;

// Runs the terminal code in a child process on a pseudo-terminal while the parent plays the
// keyboard and checks the outcome. A child reports by its exit code or by the text it writes,
// because a gtest failure recorded there would not reach the parent. Where the parent sends keys
// or a signal, it first waits for "ready", which the child writes only once its raw session has
// begun.
constexpr int kWait = 5000;

TEST(LinuxTerminal, RawModeForASessionThenTheModeFound) {
    auto p = PtyProcess::spawn_function(
        [] {
            auto t = LinuxTerminal::open_controlling();
            // Each check returns a code of its own, 10 to 17, so the exit code the parent sees
            // names the step that failed.
            if (!t) return 10;
            struct termios before, raw, after;
            tcgetattr(0, &before);
            {
                // The inner scope ends both sessions before the mode is read again; without it,
                // after would be read while still raw.
                platform::RawModeSession session(t.get());
                tcgetattr(0, &raw);
                if ((raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) != 0) return 11;
                // With ICRNL off, Enter arrives as 13 and not 10; with IXON off, Ctrl-S and Ctrl-Q
                // arrive as bytes and do not stop the output.
                if ((raw.c_iflag & (ICRNL | IXON)) != 0) return 12;
                if ((raw.c_oflag & OPOST) == 0) return 13;  // "\n" still starts a line
                platform::RawModeSession nested(t.get());
                // Raw mode is already on, so a further request must return false.
                if (t->enter_raw_mode()) return 14;
            }
            tcgetattr(0, &after);
            if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 15;
            const platform::TerminalSize size = t->size();
            if (size.rows != 30 || size.columns != 100) return 16;
            if (t->tone_on(440)) return 17;  // a pseudo-terminal has no speaker
            return 0;
        },
        30, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wait(kWait), 0) << p->output();
}

TEST(LinuxTerminal, TimedReadsAndCtrlCAsAKey) {
    auto p = PtyProcess::spawn_function([] {
        auto t = LinuxTerminal::open_controlling();
        if (!t) return 10;
        platform::RawModeSession session(t.get());
        t->write("ready\n");
        const int key = t->read_byte(kWait);
        // Nothing more is sent, so this read runs into its time limit and must give -1.
        const int none = t->read_byte(50);
        t->write("got " + std::to_string(key) + " " + std::to_string(none) + "\n");
        return 0;
    });
    ASSERT_NE(p, nullptr);
    p->read_until("ready\r\n", kWait);
    // Sent before raw mode, this byte would raise SIGINT in the child and not be read as 3.
    p->send("\x03");
    EXPECT_EQ(p->wait(kWait), 0);
    EXPECT_NE(p->read_for(50).find("got 3 -1\r\n"), std::string::npos) << testing::PrintToString(p->output());
}

TEST(LinuxTerminal, KeysAndALoneEscInRealTime) {
    auto p = PtyProcess::spawn_function([] {
        auto t = LinuxTerminal::open_controlling();
        if (!t) return 10;
        platform::MonotonicClock clock;
        Console console(t.get(), clock);
        platform::RawModeSession session(t.get());
        t->write("ready\n");
        std::string codes;
        // Five reads for four keys: the up arrow gives two codes, 0 and 72, then come q (113), Esc
        // (27) and x (120).
        for (int i = 0; i < 5; ++i) codes += std::to_string(console.keys().read().value_or(-1)) + " ";
        t->write("codes " + codes + "\n");
        return 0;
    });
    ASSERT_NE(p, nullptr);
    p->read_until("ready\r\n", kWait);
    // The last Esc must be followed by a pause longer than the decoder's wait; with x right behind
    // it, the two would be dropped as an unknown sequence and the fifth read would get no code.
    p->send("\x1b[Aq\x1b");
    usleep(300 * 1000);  // the Esc stands alone
    p->send("x");
    EXPECT_EQ(p->wait(kWait), 0);
    EXPECT_NE(p->read_for(50).find("codes 0 72 113 27 120 \r\n"), std::string::npos)
        << testing::PrintToString(p->output());
}

TEST(LinuxTerminal, ABreakPutsTheModeBack) {
    auto p = PtyProcess::spawn_function([] {
        auto t = LinuxTerminal::open_controlling();
        if (!t) return 10;
        set_break_exit_code(7);
        install_ctrl_break();
        platform::RawModeSession session(t.get());
        t->write("ready\n");
        // The -1 sets no time limit, so code 20 can only mean that the read returned and the break
        // did not end the process.
        t->read_byte(-1);  // the break comes while a key is awaited
        return 20;
    });
    ASSERT_NE(p, nullptr);
    p->read_until("ready\r\n", kWait);
    // Without this check the last one would prove little, as the flags could have been on all
    // along.
    ASSERT_EQ(p->mode().c_lflag & ICANON, 0u);  // raw now
    kill(p->pid(), SIGTERM);
    EXPECT_EQ(p->wait(kWait), 7);
    const struct termios after = p->mode();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
}

TEST(LinuxTerminalDeathTest, NoneWithoutAControllingTerminal) {
    // The statement runs in a child process, so the test program itself keeps its session.
    EXPECT_EXIT(
        {
            setsid();  // a new session has no controlling terminal
            std::_Exit(LinuxTerminal::open_controlling() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MonotonicClock, SleepsAndMovesOn) {
    platform::MonotonicClock clock;
    const std::int64_t start = clock.now_ms();
    clock.sleep_ms(20);
    // Only a lower bound is checked, since a sleep may last longer on a busy machine.
    EXPECT_GE(clock.now_ms() - start, 20);
}

}  // namespace
}  // namespace vx
