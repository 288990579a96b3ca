// The key reader, the countdown and the yes/no question over a scripted
// terminal and a fake clock.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "console/key_reader.h"
#include "fake_system.h"
#include "fake_terminal.h"

namespace vx {
namespace {

using namespace std::string_literals;

// The key reader's switches as the -j options give them.
KeyModes with(std::initializer_list<int> j) {
    KeyModes m;
    for (int v : j) {
        switch (v) {
            case 20: m.fold_case = true; break;
            case 21: m.echo = false; break;
            case 22: m.escape_ends = false; break;
            case 23: m.beep = false; break;
            case 24: m.char_code = true; break;
            case 25: m.clear_buffer = true; break;
            case 26: m.loop = false; break;
            case 27: m.wait = false; break;
            case 28: m.extended_keys = true; break;
        }
    }
    return m;
}

// The first four -& values.
ConsoleActions timing(std::int16_t timeout, std::int16_t beep = 0, std::int16_t flash = 0, std::int16_t key = 0) {
    ConsoleActions a;
    a.timeout = timeout;
    a.beep = beep;
    a.flash = flash;
    a.default_key = key;
    return a;
}

// A console on a scripted terminal and a fake clock, with the stream the
// reader echoes to.
struct Bench {
    int read(std::string_view text, KeyModes modes = {}, ConsoleActions a = {}) {
        return read_key_code(console, out.stream(), text, modes, a);
    }

    fake::FakeClock clock;
    fake::ScriptedTerminal terminal{clock};
    Console console{&terminal, clock};
    fake::CapturedStream out;
};

// Each reading must leave the terminal in its own mode.
class Reading : public testing::Test, public Bench {
protected:
    void TearDown() override { EXPECT_FALSE(terminal.raw); }
};

TEST(KeyReader, KeysAgainstTheKeyText) {
    struct Case {
        std::string name, text;
        KeyModes modes;
        std::vector<std::string> presses;  // typed 100 ms apart
        int result;
        std::string echo;
        std::size_t left = 0;  // bytes typed but never read
    };
    const Case cases[] = {
        {"Y is the first key", "YN", {}, {"Y"}, 1, "Y"},
        {"N the second", "YN", {}, {"N"}, 2, "N"},
        {"Esc ends with 0", "YN", {}, {"\x1b"}, 0, ""},
        {"y is rejected: bell, asked again", "YN", {}, {"y", "Y"}, 1, "\aY"},
        {"n likewise", "YN", {}, {"n", "N"}, 2, "\aN"},
        {"-j20: y counts as Y", "YN", with({20}), {"y"}, 1, "Y"},
        {"-j20: n counts as N", "YN", with({20}), {"n"}, 2, "N"},
        {"-j20 folds the text too", "yn", with({20}), {"N"}, 2, "N"},
        {"-j24: the code", "YN", with({24}), {"Y"}, 89, "Y"},
        {"-j24: Esc gives 27", "YN", with({24}), {"\x1b"}, 27, ""},
        {"-j22: Esc is an ordinary key", "YN", with({22}), {"\x1b", "Y"}, 1, "\aY"},
        {"-j22: Esc in the text", "Y\x1b", with({22}), {"\x1b"}, 2, "\x1b"},
        {"-j23: no bell", "YN", with({23}), {"y", "Y"}, 1, "Y"},
        {"-j26 -j21: one key, not in the text", "ABC", with({26, 21}), {"X", "A"}, 0, "", 1},
        {"-j26 -j21: one key in the text", "ABC", with({26, 21}), {"B"}, 2, ""},
        {"-j26: a rejected key is echoed, no bell", "YN", with({26}), {"y"}, 0, "y"},
        {"-j26 -j24: a rejected key's code", "YN", with({26, 24}), {"y"}, 121, "y"},
        {"-j28: F1 is the first key", "\xff;X", with({28}), {"\x1bOP"}, 1, "[59]"},
        {"-j28: X the second", "\xff;X", with({28}), {"X"}, 2, "X"},
        {"-j28 -j24: F1 gives its code", "\xff;X", with({28, 24}), {"\x1bOP"}, 59, "[59]"},
        {"without -j28 F1 is rejected, X is the third", "\xff;X", {}, {"\x1bOP", "X"}, 3, "\aX"},
        {"-j28: a byte after 255 is no key of its own", "\xffYN", with({28}), {"Y", "N"}, 2, "\aN"},
        {"-j28: the key 255 never matches", "\xff;A", with({28}), {"\xff", "A"}, 2, "\aA"},
        {"-j20 -j28: the code after 255 keeps its case", "\xff" "bA", with({20, 28}), {"B", "A"}, 2, "\aA"},
        {"the first occurrence gives the position", "ABA", {}, {"A"}, 1, "A"},
    };
    for (const Case& c : cases) {
        Bench b;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            b.terminal.type(c.presses[i], 100 * static_cast<std::int64_t>(i));
        }
        EXPECT_EQ(b.read(c.text, c.modes), c.result) << c.name;
        EXPECT_EQ(b.out.text(), c.echo) << c.name;
        EXPECT_EQ(b.terminal.unread(), c.left) << c.name;
        EXPECT_FALSE(b.terminal.starved) << c.name;
        EXPECT_FALSE(b.terminal.raw) << c.name;
    }
}

TEST(KeyReader, AnyKeyWithAnEmptyText) {
    struct Case {
        std::string name;
        KeyModes modes;
        std::string typed;
        int result;
        std::string echo;
        bool extended_left = false;  // the extended code stays for the next reading
    };
    const Case cases[] = {
        {"any key gives 0", {}, "q", 0, "q"},
        {"-j24: its code", with({24}), "q", 113, "q"},
        {"-j20: echoed upper-cased, the code as typed", with({20, 24}), "q", 113, "Q"},
        {"an extended key", {}, "\x1bOP", 0, "[59]"},
        {"-j24: an extended key gives 0, its code stays unread", with({24}), "\x1bOP", 0, "\0"s, true},
        {"Esc", with({24}), "\x1b", 27, ""},
        {"-j21: no echo", with({21}), "q", 0, ""},
    };
    for (const Case& c : cases) {
        Bench b;
        b.terminal.type(c.typed);
        EXPECT_EQ(b.read("", c.modes), c.result) << c.name;
        EXPECT_EQ(b.out.text(), c.echo) << c.name;
        EXPECT_EQ(b.console.keys().pending(), c.extended_left) << c.name;
    }
}

TEST_F(Reading, WaitOffReadsOnlyAPendingKey) {
    EXPECT_EQ(read("ABC", with({27})), 0);
    EXPECT_EQ(clock.now, 0);  // at once
    EXPECT_EQ(read("", with({27})), 0);
    terminal.type("B");
    EXPECT_EQ(read("ABC", with({27})), 2);
    EXPECT_FALSE(terminal.starved);
}

TEST_F(Reading, ClearBufferDropsKeysTypedBefore) {
    terminal.type("N", 0);
    terminal.type("Y", 1000);
    EXPECT_EQ(read("YN", with({25})), 1);
    EXPECT_EQ(clock.now, 1000);
}

// The countdown's display cell by cell: ESC 7, the cursor to the first of
// the 11 cells at the top right, clear, colours, the seconds, ESC 8.
std::string shown(int column, int remaining) {
    return "\x1b" "7\x1b[1;" + std::to_string(column) + "H\x1b[K" +
           (remaining > 2 ? "\x1b[0;1;33;46m" : "\x1b[0;1;5;33;41m") + " " + std::to_string(remaining) +
           " \x1b[0m\x1b" "8";
}
std::string cleared(int column) { return "\x1b" "7\x1b[1;" + std::to_string(column) + "H\x1b[K\x1b" "8"; }

TEST_F(Reading, CountdownShowsBeepsAndTimesOut) {
    // -&10 -&3 -&5 -$YN with nothing typed.
    EXPECT_EQ(read("YN", {}, timing(10, 3, 5)), 0);
    std::string expected;
    for (int r = 5; r >= 0; --r) expected += shown(70, r);
    expected += cleared(70);
    EXPECT_EQ(terminal.written, expected);
    // One tone of 200 ms when 3 seconds are left (the tick at 7033 ms).
    const std::vector<fake::ScriptedTerminal::Tone> tones = {{7033, 440}, {7233, 0}};
    EXPECT_EQ(terminal.tones, tones);
    // More than 10 seconds: the 183rd tick.
    EXPECT_EQ(clock.now, 10055);
    EXPECT_EQ(out.text(), "");
}

TEST_F(Reading, CountdownDisplayStartsAtFlashSeconds) {
    terminal.screen = {25, 40};
    countdown_wait(console, 10, 0, 5, 0);
    EXPECT_EQ(terminal.written.find(shown(30, 5)), 0u);  // nothing before 5 seconds are left
    EXPECT_EQ(terminal.written.find(shown(30, 6)), std::string::npos);
}

TEST_F(Reading, CountdownBellWithoutSpeaker) {
    terminal.speaker = false;
    countdown_wait(console, 2, 1, 0, 0);
    EXPECT_EQ(terminal.written, "\a");
    EXPECT_TRUE(terminal.tones.empty());
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>{200});  // it still takes its time
}

TEST_F(Reading, DefaultKeyIsTakenWhenTheTimeRunsOut) {
    // -&10 -&0 -&0 -&89 -$YN: Y after 10 seconds.
    EXPECT_EQ(read("YN", {}, timing(10, 0, 0, 89)), 1);
    EXPECT_EQ(clock.now, 10055);
    EXPECT_EQ(out.text(), "Y");
    // Without a time limit, after the first tick.
    clock.now = 0;
    EXPECT_EQ(read("YN", {}, timing(0, 0, 0, 'N')), 2);
    EXPECT_EQ(clock.now, 55);
}

TEST_F(Reading, AKeyTypedInTimeEndsTheCountdownAndARejectedOneStartsItAgain) {
    terminal.type("N", 2000);
    EXPECT_EQ(read("YN", {}, timing(10)), 2);
    EXPECT_EQ(clock.now, 2000);

    clock.now = 0;
    terminal.type("x", 5000);
    EXPECT_EQ(read("YN", {}, timing(10)), 0);
    EXPECT_EQ(clock.now, 15055);
    EXPECT_EQ(out.text(), "N\a");
}

TEST_F(Reading, ADefaultKeyNotAcceptedEndsTheReadingWithZero) {
    EXPECT_EQ(read("YN", {}, timing(10, 0, 0, 'Q')), 0);
    EXPECT_EQ(clock.now, 10055);
    EXPECT_EQ(read("YN", {}, timing(0, 0, 0, 'Q')), 0);
    EXPECT_EQ(out.text(), "");  // no bell, no echo
    EXPECT_FALSE(console.keys().pending());
    // Without the loop the reading ends with the key anyway: its code.
    EXPECT_EQ(read("YN", with({26, 24}), timing(1, 0, 0, 'Q')), 'Q');
}

TEST_F(Reading, TheTerminalIsRawOnlyWhileItReads) {
    terminal.type("Y");
    read("YN");
    EXPECT_EQ(terminal.raw_sessions, 1);
    EXPECT_FALSE(terminal.raw);
    terminal.type("\x03");
    EXPECT_EQ(ask_yes_no(console, out.stream(), false), -1);
    EXPECT_EQ(terminal.raw_sessions, 2);
}

TEST(KeyReaderWithoutTerminal, NothingComesAndTheTimePasses) {
    fake::FakeClock clock;
    Console console(nullptr, clock);
    fake::CapturedStream out;
    // A key that can never come: 0 after the first tick.
    EXPECT_EQ(read_key_code(console, out.stream(), "YN", {}, {}), 0);
    EXPECT_EQ(clock.now, 55);
    EXPECT_EQ(read_key_code(console, out.stream(), "", {}, {}), 0);
    // The countdown takes its time, the beep too; nothing shows.
    clock.now = 0;
    EXPECT_EQ(read_key_code(console, out.stream(), "YN", {}, timing(10, 3, 5)), 0);
    EXPECT_EQ(clock.now, 10055);
    // The default key still comes.
    EXPECT_EQ(read_key_code(console, out.stream(), "YN", {}, timing(1, 0, 0, 'Y')), 1);
    EXPECT_EQ(out.text(), "Y");
    // The question answers no.
    EXPECT_EQ(ask_yes_no(console, out.stream(), true), 0);
    EXPECT_EQ(out.text(), "Y<no>\n");
}

TEST(AskYesNo, Answers) {
    struct Case {
        std::string typed;
        bool newline;
        int result;
        std::string written;
    };
    const Case cases[] = {
        {"y", true, 1, "<yes>\n"},  {"Y", false, 1, "<yes>"}, {"n", true, 0, "<no>\n"},
        {"\r", false, 0, "<no>"},   {"\x03", true, -1, "<no>\n"},
        {"\x1bOP", false, 0, "<no>"},  // judged by its extended code, 59
    };
    for (const Case& c : cases) {
        Bench b;
        b.terminal.type(c.typed);
        EXPECT_EQ(ask_yes_no(b.console, b.out.stream(), c.newline), c.result) << c.typed;
        EXPECT_EQ(b.out.text(), c.written) << c.typed;
        EXPECT_EQ(b.terminal.unread(), 0u) << c.typed;
    }
}

}  // namespace
}  // namespace vx
