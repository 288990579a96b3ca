// The -& screen actions' bytes and the -z/-Z notes, over a scripted
// terminal and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/sound.h"
#include "fake_terminal.h"

namespace vx {
namespace {

using Tone = fake::ScriptedTerminal::Tone;

// Checks the exact escape sequences made from a set of screen actions, then the tones and sleeps
// that a list of notes leads to. The scripted terminal and the player share one fake clock, so a
// sleep moves the time stamped on the next tone and no real time passes. Both halves also run with
// a null terminal: screen actions then do nothing, while notes still use up their time.
TEST(ScreenActions, Bytes) {
    struct Case {
        std::string name;
        ConsoleActions actions;
        std::string bytes;
    };
    // Takes the column first, while the sequence has the row first: at(5, 3) becomes "\x1b[3;5H".
    auto at = [](std::int16_t column, std::int16_t row) {
        ConsoleActions a;
        a.column = column;
        a.row = row;
        return a;
    };
    // The pointer to member lets a case set one field and leave the others at their defaults, so
    // the bytes come from that action alone.
    auto set = [](std::int16_t ConsoleActions::*field, std::int16_t v) {
        ConsoleActions a;
        a.*field = v;
        return a;
    };
    ConsoleActions all = at(5, 3);
    all.clear_line = 1;
    all.delete_lines = 1;
    // A count below 0 acts once, so -7 adds a single "\x1b[L" to the expected bytes; the screen
    // mode adds none.
    all.insert_lines = -7;
    all.clear_screen = 1;
    all.screen_mode = 3;
    const Case cases[] = {
        {"nothing", {}, ""},
        {"the cursor to row 3, column 5", at(5, 3), "\x1b[3;5H"},
        {"the last cell", at(80, 24), "\x1b[24;80H"},
        {"row 0: the cursor stays", at(5, 0), ""},
        {"column 0: the cursor stays", at(0, 3), ""},
        {"outside the screen: the cursor stays", at(81, 3), ""},
        {"below the screen", at(1, 25), ""},
        {"clear to the end of the line", set(&ConsoleActions::clear_line, -2), "\x1b[K"},
        {"delete three lines", set(&ConsoleActions::delete_lines, 3), "\x1b[M\x1b[M\x1b[M"},
        {"delete below 0: once", set(&ConsoleActions::delete_lines, -5), "\x1b[M"},
        {"insert two lines", set(&ConsoleActions::insert_lines, 2), "\x1b[L\x1b[L"},
        {"insert below 0: once", set(&ConsoleActions::insert_lines, -1), "\x1b[L"},
        {"clear the screen", set(&ConsoleActions::clear_screen, 1), "\x1b[2J\x1b[H"},
        {"a screen mode does nothing", set(&ConsoleActions::screen_mode, 3), ""},
        {"all, in their order", all, "\x1b[3;5H\x1b[K\x1b[M\x1b[L\x1b[2J\x1b[H"},
    };
    for (const Case& c : cases) {
        // The size is given as rows, then columns: 24 by 80.
        EXPECT_EQ(screen_action_bytes(c.actions, {24, 80}), c.bytes) << c.name;
    }
    // More lines than the screen has: no more than its rows.
    std::string rows;
    for (int i = 0; i < 24; ++i) rows += "\x1b[L";
    // The count is cut to the 24 rows, so 24 sequences come out and not 32767.
    EXPECT_EQ(screen_action_bytes(set(&ConsoleActions::insert_lines, 32767), {24, 80}), rows);
}

TEST(ScreenActions, OnTheTerminalOrNowhere) {
    fake::FakeClock clock;
    fake::ScriptedTerminal terminal(clock);
    // Row 40 and column 100 lie outside a 24 by 80 screen, so the cursor sequence appears only if
    // the terminal's own size is used.
    terminal.screen = {50, 132};
    ConsoleActions a;
    a.column = 100;
    a.row = 40;
    a.clear_screen = 1;
    do_screen_actions(&terminal, a);
    EXPECT_EQ(terminal.written, "\x1b[40;100H\x1b[2J\x1b[H");
    do_screen_actions(nullptr, a);  // no terminal: nothing, and no failure
}

// Each pair is a frequency and a duration in milliseconds; frequency 0 makes a rest.
List notes(std::initializer_list<std::pair<std::int16_t, std::int16_t>> frequency_duration) {
    List l;
    for (auto [f, d] : frequency_duration) l.push_back(make_note(f, d));
    return l;
}

TEST(PlaySounds, NotesRestsAndTheirTime) {
    struct Case {
        std::string name;
        List sounds;
        std::vector<Tone> tones;
        std::vector<std::int64_t> sleeps;
    };
    // A tone is a time and a frequency, with 0 for speaker off. Two 440 notes need an off at 100
    // between them, or they would sound as one; 440 to 880 switches at 100 without an off. A note
    // of -5 goes on and off at time 0 and adds no sleep.
    const Case cases[] = {
        {"equal notes are heard apart", notes({{440, 100}, {440, 100}}), {{0, 440}, {100, 0}, {100, 440}, {200, 0}},
         {100, 100}},
        {"a note, then a rest", notes({{440, 100}, {0, 100}}), {{0, 440}, {100, 0}}, {100, 100}},
        {"a rest takes its time", notes({{440, 200}, {0, 100}}), {{0, 440}, {200, 0}}, {200, 100}},
        {"another frequency follows at once", notes({{440, 100}, {880, 50}}), {{0, 440}, {100, 880}, {150, 0}},
         {100, 50}},
        {"a negative duration takes none", notes({{440, -5}, {0, 10}}), {{0, 440}, {0, 0}}, {10}},
    };
    for (const Case& c : cases) {
        // A fresh clock and terminal per case make the times start at 0 and keep earlier tones out
        // of the lists.
        fake::FakeClock clock;
        fake::ScriptedTerminal terminal(clock);
        EXPECT_EQ(play_sounds(&terminal, clock, c.sounds), 1) << c.name;
        EXPECT_EQ(terminal.tones, c.tones) << c.name;
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.name;
    }
}

TEST(PlaySounds, WithoutSpeakerOrTerminalTheNotesStillTakeTheirTime) {
    const List sounds = notes({{440, 200}, {0, 100}});
    fake::FakeClock clock;
    fake::ScriptedTerminal terminal(clock);
    terminal.speaker = false;
    EXPECT_EQ(play_sounds(&terminal, clock, sounds), 1);
    EXPECT_TRUE(terminal.tones.empty());
    // 200 for the note and 100 for the rest; the next call adds the same again and reaches 600.
    EXPECT_EQ(clock.now, 300);
    EXPECT_EQ(play_sounds(nullptr, clock, sounds), 1);
    EXPECT_EQ(clock.now, 600);
    // An empty list returns 0 where the other lists return 1, and the clock stays at 600.
    EXPECT_EQ(play_sounds(nullptr, clock, List()), 0);
    EXPECT_EQ(clock.now, 600);
}

}  // namespace
}  // namespace vx
