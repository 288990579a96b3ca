// Whole command lines with -&, -z/-Z and -$ run in-process on the fake
// system with a scripted terminal: what reaches the terminal, the tones,
// the time the fake clock moved and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "fake_system.h"
#include "fresh_process.h"
#include "fake_terminal.h"

namespace vx {
namespace {

using Tone = fake::ScriptedTerminal::Tone;

// A system whose console is a scripted 24 by 80 terminal; standard input
// is empty, so each run ends as soon as its set-up is done.
struct RunOnTerminal : testing::Test {
    int run(std::vector<std::string> args) {
        Words words{"vx"};
        words.insert(words.end(), args.begin(), args.end());
        fake::fresh_process_state();
        return run_program(system, words, {});
    }
    // The countdown's display of the seconds left, at column 70 of the top line.
    static std::string shown(int remaining) {
        return "\x1b[1;70H\x1b[K" + std::string(remaining > 2 ? "\x1b[0;1;33;46m" : "\x1b[0;1;5;33;41m") + " " +
               std::to_string(remaining) + " ";
    }
    void TearDown() override { EXPECT_FALSE(terminal.raw) << "the terminal was left raw"; }

    fake::FakeSystem system;
    fake::ScriptedTerminal terminal{system.fake_clock()};
    fake::FakeClock& clock = system.fake_clock();
    void SetUp() override { system.set_terminal(&terminal); }
};

TEST_F(RunOnTerminal, NotesTakeTheirTimeAndEqualNotesAreHeardApart) {
    struct Case {
        std::vector<std::string> args;
        std::vector<Tone> tones;
        std::vector<std::int64_t> sleeps;
    };
    const Case cases[] = {
        // A 200 ms note, then a 100 ms rest.
        {{"-z440", "-Z200", "-Z100"}, {{0, 440}, {200, 0}}, {200, 100}},
        // The second note starts after the speaker was off: two notes.
        {{"-z440", "-z440", "-Z100", "-Z100"}, {{0, 440}, {100, 0}, {100, 440}, {200, 0}}, {100, 100}},
        // Surplus -z values are ignored; without -Z nothing sounds.
        {{"-z440", "-z880", "-Z50"}, {{0, 440}, {50, 0}}, {50}},
        {{"-z440"}, {}, {}},
    };
    for (const Case& c : cases) {
        clock.now = 0;
        clock.sleeps.clear();
        terminal.tones.clear();
        EXPECT_EQ(run(c.args), 0) << testing::PrintToString(c.args);
        EXPECT_EQ(terminal.tones, c.tones) << testing::PrintToString(c.args);
        EXPECT_EQ(clock.sleeps, c.sleeps) << testing::PrintToString(c.args);
    }
}

TEST_F(RunOnTerminal, CountdownShowsFromFlashSecondsBeepsOnceAndTimesOut) {
    EXPECT_EQ(run({"-&10", "-&3", "-&5", "-$YN"}), 0);
    // Nothing is typed: more than 10 seconds passed, and no more than a tick more.
    EXPECT_GT(clock.now, 10000);
    EXPECT_LE(clock.now, 10055 + 55);
    const std::string& w = terminal.written;
    // The seconds left appear from 5 on, top right, and count down to 0.
    EXPECT_EQ(w.find(" 6 "), std::string::npos) << w;
    std::size_t at = 0;
    for (int r = 5; r >= 0; --r) {
        const std::size_t found = w.find(shown(r), at);
        ASSERT_NE(found, std::string::npos) << r << " seconds left is not shown after the " << r + 1;
        at = found;
    }
    // Then the display is cleared and the cursor put back.
    const std::string cleared = "\x1b" "7\x1b[1;70H\x1b[K\x1b" "8";
    EXPECT_TRUE(w.ends_with(cleared)) << w;
    // One 200 ms tone at 3 seconds left (after 7 seconds, within a tick).
    ASSERT_EQ(terminal.tones.size(), 2u);
    EXPECT_EQ(terminal.tones[0].frequency, 440);
    EXPECT_GE(terminal.tones[0].at_ms, 7000);
    EXPECT_LE(terminal.tones[0].at_ms, 7055);
    EXPECT_EQ(terminal.tones[1], (Tone{terminal.tones[0].at_ms + 200, 0}));
    EXPECT_EQ(system.output(), "");
    EXPECT_EQ(terminal.raw_sessions, 1);
}

TEST_F(RunOnTerminal, TheDefaultKeyIsTakenWhenTheTimeRunsOut) {
    EXPECT_EQ(run({"-&10", "-&0", "-&0", "-&89", "-$YN"}), 1);
    EXPECT_GT(clock.now, 10000);
    EXPECT_LE(clock.now, 10055 + 55);
    EXPECT_EQ(system.output(), "Y");  // echoed as if typed
    EXPECT_TRUE(terminal.tones.empty());
    EXPECT_EQ(terminal.written, "");  // no flash value: no display
}

TEST_F(RunOnTerminal, ADefaultKeyTheTextDoesNotHoldEndsTheReadingWithZero) {
    // Q would be pushed back and rejected for ever: 0 once the time is up,
    // without a bell or an echo.
    EXPECT_EQ(run({"-&2", "-&0", "-&0", "-&81", "-$YN"}), 0);
    EXPECT_GT(clock.now, 2000);
    EXPECT_LE(clock.now, 2055 + 55);
    EXPECT_EQ(system.output(), "");
}

TEST_F(RunOnTerminal, AKeyTypedDuringTheCountdownEndsIt) {
    terminal.type("N", 4000);
    EXPECT_EQ(run({"-&10", "-&3", "-&5", "-$YN"}), 2);
    EXPECT_EQ(clock.now, 4000);
    EXPECT_EQ(terminal.written, "");  // 6 seconds were left: nothing shown yet
    EXPECT_TRUE(terminal.tones.empty());
    EXPECT_EQ(system.output(), "N");
}

TEST_F(RunOnTerminal, TheKeyDecidesOverTheSelectorsAndTheLastRunsKeyIsTheCode) {
    // -x1 on empty input would give 2; each run reads its own key.
    terminal.type("NC");
    EXPECT_EQ(run({"-x1", "-$YN", "-;", "-x1", "-$ABC"}), 3);
    EXPECT_EQ(system.output(), "NC");
    // -. decides over the key.
    terminal.type("Y");
    EXPECT_EQ(run({"-$YN", "-.9"}), 9);
    EXPECT_EQ(terminal.unread(), 0u);
}

TEST(ConsoleWithoutTerminal, AKeyThatCanNeverComeIsZeroAfterOneTick) {
    fake::FakeSystem system;
    Words words{"vx", "-$YN"};
    EXPECT_EQ(run_program(system, words, {}), 0);
    EXPECT_EQ(system.fake_clock().now, 55);
    EXPECT_EQ(system.output(), "");
}

}  // namespace
}  // namespace vx
