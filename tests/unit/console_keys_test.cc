// The key decoder and the key source over a scripted terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "fake_terminal.h"

namespace vx {
namespace {

using namespace std::string_literals;

struct Keyboard {
    fake::FakeClock clock;
    fake::ScriptedTerminal terminal{clock};
    KeySource keys{&terminal, clock};

    // Every code that can be read without waiting for a key.
    std::vector<int> pending_codes() {
        std::vector<int> codes;
        while (keys.pending()) codes.push_back(keys.read().value_or(-1));
        return codes;
    }
};

TEST(KeyDecoder, Sequences) {
    using namespace extended_key;
    struct Case {
        std::string bytes;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"a", {'a'}},
        {"\r", {13}},
        {"\x03", {3}},  // Ctrl-C is a key in raw mode
        {"\xff", {255}},
        {"\0"s, {0, nul}},  // Ctrl-@, as a PC keyboard reports it
        {"\x1b", {27}},  // nothing follows: the Esc key
        {"\x1bOP", {0, f1}}, {"\x1bOQ", {0, f1 + 1}}, {"\x1bOR", {0, f1 + 2}}, {"\x1bOS", {0, f1 + 3}},
        {"\x1b[11~", {0, f1}}, {"\x1b[15~", {0, f1 + 4}}, {"\x1b[17~", {0, f1 + 5}}, {"\x1b[21~", {0, f10}},
        {"\x1b[23~", {0, f11}}, {"\x1b[24~", {0, f12}},
        {"\x1b[[A", {0, f1}}, {"\x1b[[E", {0, f1 + 4}},  // the Linux console
        {"\x1b[A", {0, up}}, {"\x1b[B", {0, down}}, {"\x1b[C", {0, right}}, {"\x1b[D", {0, left}},
        {"\x1bOA", {0, up}}, {"\x1bOD", {0, left}},  // application cursor keys
        {"\x1b[H", {0, home}}, {"\x1b[F", {0, end}}, {"\x1bOH", {0, home}}, {"\x1bOF", {0, end}},
        {"\x1b[1~", {0, home}}, {"\x1b[2~", {0, insert}}, {"\x1b[3~", {0, del}}, {"\x1b[4~", {0, end}},
        {"\x1b[5~", {0, page_up}}, {"\x1b[6~", {0, page_down}}, {"\x1b[7~", {0, home}}, {"\x1b[8~", {0, end}},
        // Modifiers are ignored.
        {"\x1b[1;5A", {0, up}}, {"\x1b[15;2~", {0, f1 + 4}}, {"\x1b[1;2P", {0, f1}}, {"\x1b[3;5~", {0, del}},
        // Unknown sequences go whole; the next key is intact.
        {"\x1b[99~x", {'x'}}, {"\x1b[Zx", {'x'}}, {"\x1bxy", {'y'}}, {"\x1b[<0;10;5Mz", {'z'}},
        {"\x1b[200~q", {'q'}}, {"\x1b[[Zq", {'q'}}, {"\x1bO5Xq", {'q'}}, {"\x1b[1", {}},
        // An Esc right after an Esc is a key of its own, and so is the next.
        {"\x1b\x1b[A", {27, 0, up}}, {"\x1b\x1b", {27, 27}}, {"\x1b[\x1b[B", {0, down}},
        {"ab\x1bOPc", {'a', 'b', 0, f1, 'c'}},
    };
    for (const Case& c : cases) {
        Keyboard k;
        k.terminal.type(c.bytes);
        EXPECT_EQ(k.pending_codes(), c.codes) << testing::PrintToString(c.bytes);
        EXPECT_EQ(k.terminal.unread(), 0u) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, AnEscWithNothingSoonAfterIsTheEscKey) {
    Keyboard k;
    k.terminal.type("\x1b", 0);
    k.terminal.type("[A", escape_wait_ms + 20);  // too late to be a sequence
    EXPECT_TRUE(k.keys.pending());
    EXPECT_EQ(k.keys.read(), 27);
    EXPECT_EQ(k.clock.now, escape_wait_ms);
    EXPECT_TRUE(k.keys.wait(100));
    EXPECT_EQ(k.pending_codes(), (std::vector<int>{'[', 'A'}));
}

TEST(KeySource, PushBackPendingAndWaiting) {
    Keyboard k;
    EXPECT_FALSE(k.keys.pending());
    k.keys.push_back('Y');
    EXPECT_TRUE(k.keys.pending());
    k.terminal.type("\x1bOP");
    EXPECT_EQ(k.pending_codes(), (std::vector<int>{'Y', 0, extended_key::f1}));

    // A wait ends when the key comes, or after the time.
    k.terminal.type("z", 500);
    EXPECT_FALSE(k.keys.wait(100));
    EXPECT_EQ(k.clock.now, 100);
    EXPECT_TRUE(k.keys.wait(1000));
    EXPECT_EQ(k.clock.now, 500);
    EXPECT_EQ(k.keys.read(), 'z');

    // A read waits for the next key without limit.
    k.terminal.type("q", 2000);
    EXPECT_EQ(k.keys.read(), 'q');
    EXPECT_EQ(k.clock.now, 2000);
    EXPECT_EQ(k.keys.read(), std::nullopt);  // the script has ended
    EXPECT_TRUE(k.terminal.starved);
}

TEST(KeySource, DiscardDropsTypedAndPushedKeysButNotLaterOnes) {
    Keyboard k;
    k.terminal.type("ab\x1b[A");
    k.terminal.type("c", 300);
    k.keys.push_back('Y');
    k.keys.discard_pending();
    EXPECT_FALSE(k.keys.pending());
    EXPECT_EQ(k.keys.read(), 'c');
}

TEST(KeySource, WithoutTerminalOnlyAPushedKeyComes) {
    fake::FakeClock clock;
    KeySource keys(nullptr, clock);
    EXPECT_FALSE(keys.pending());
    EXPECT_EQ(keys.read(), std::nullopt);
    EXPECT_FALSE(keys.wait(55));
    EXPECT_EQ(clock.now, 55);  // the time passes all the same
    keys.push_back(89);
    EXPECT_TRUE(keys.pending());
    EXPECT_EQ(keys.read(), 89);
    EXPECT_EQ(keys.read(), std::nullopt);
}

}  // namespace
}  // namespace vx
