// Keys from a terminal: the escape-sequence decoder that turns function and
// cursor keys into 0 and a PC key code, and the key source the key reader
// reads from, with its pending test and one-key push-back.
#pragma once

#include <optional>

#include "platform/terminal.h"

namespace vx {

// Extended key codes, as the second code after a 0.
namespace extended_key {
constexpr int f1 = 59;  // F1 to F10 are 59 to 68
constexpr int f10 = 68;
constexpr int f11 = 133;
constexpr int f12 = 134;
constexpr int home = 71;
constexpr int up = 72;
constexpr int page_up = 73;
constexpr int left = 75;
constexpr int right = 77;
constexpr int end = 79;
constexpr int down = 80;
constexpr int page_down = 81;
constexpr int insert = 82;
constexpr int del = 83;
// A typed NUL byte (Ctrl-@, Ctrl-Space), as a PC keyboard reports it.
constexpr int nul = 3;
}  // namespace extended_key

// The code of the Esc key.
constexpr int esc_key = 27;

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key; terminals send a sequence's bytes together, well within it.
constexpr int escape_wait_ms = 50;

// One key press: a code 1 to 255, or 0 with the extended key's code.
struct KeyPress {
    int code = 0;
    int extended = 0;
};

// What the decoder made of the bytes of one key press.
struct Decoded {
    enum Kind {
        key,        // press holds the key
        none,       // no byte came within the time limit
        discarded,  // an unknown sequence was read and dropped whole
        closed,     // no byte can ever come
    };
    Kind kind = none;
    KeyPress press;
};

// Reads the bytes of one key press (waiting at most timeout_ms for the
// first; below 0 without limit) and decodes them. carry is a byte read
// ahead that begins the next press, -1 for none; the decoder uses it first
// and may leave a new one (an Esc right after an Esc).
Decoded decode_key(platform::Terminal& terminal, int timeout_ms, int& carry);

// The keyboard as the key reader sees it: codes one at a time (an extended
// key gives 0, then its code), a pending test and one key pushed back.
// Without a terminal (null) no key is ever pending and none comes, but a
// pushed-back key still does.
class KeySource {
public:
    KeySource(platform::Terminal* terminal, platform::Clock& clock) : terminal_(terminal), clock_(clock) {}

    // Whether a code can be read at once.
    bool pending();

    // Waits at most ms for a key; whether one is pending then. Without a
    // terminal the time passes all the same.
    bool wait(int ms);

    // The next code, waiting for a key without limit; none when no key can
    // ever come (no terminal, or it closed).
    std::optional<int> read();

    // Puts a code in front of the keys: it is pending and read next. Only
    // one is kept; a second replaces the first.
    void push_back(int code) { pushed_ = code; }

    // Reads and drops every pending key, the pushed-back one too.
    void discard_pending();

private:
    bool can_read() const { return terminal_ != nullptr && !closed_; }
    // Decodes the next key press into the queue; false when none came in time.
    bool take(int timeout_ms);

    platform::Terminal* terminal_;
    platform::Clock& clock_;
    int pushed_ = -1;
    int queue_[2] = {0, 0};  // the codes of the last press not read yet
    int queued_ = 0;
    int queue_next_ = 0;
    int carry_ = -1;
    bool closed_ = false;
};

}  // namespace vx
