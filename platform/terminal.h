// What the console needs of a terminal and of a clock: raw key input with
// time limits, bytes out, the size and the speaker; monotonic time and sleep.
#pragma once

#include <cstdint>
#include <string_view>

namespace vx::platform {

// Rows and columns of a terminal's screen.
struct TerminalSize {
    int rows = 24;
    int columns = 80;
};

// A terminal the console logic talks to. The real one is the controlling
// terminal; tests hand in a scripted one.
class Terminal {
public:
    // What read_byte gives when no byte came.
    static constexpr int timed_out = -1;  // the time limit passed
    static constexpr int closed = -2;     // no byte can ever come (hang-up, error)

    virtual ~Terminal() = default;

    // Switches input to raw mode: no echo, no line editing, no signal keys
    // (Ctrl-C arrives as the byte 3). true only when this call changed the
    // mode, so that exactly one leave_raw_mode undoes it; false when the
    // terminal was raw already or could not be switched.
    virtual bool enter_raw_mode() = 0;
    // Puts back the mode that enter_raw_mode found.
    virtual void leave_raw_mode() = 0;

    // One input byte (0 to 255), waiting at most timeout_ms milliseconds
    // (below 0: without limit); timed_out or closed when none came.
    virtual int read_byte(int timeout_ms) = 0;
    // Whether a byte can be read at once.
    virtual bool input_pending() = 0;

    // Writes the bytes; failures are not reported (the screen just stays).
    virtual void write(std::string_view bytes) = 0;

    // The screen's size (24 by 80 when the terminal does not say).
    virtual TerminalSize size() = 0;

    // Starts a tone at the frequency in Hz; false when no tone sounds (no
    // speaker, or a frequency it cannot make). tone_off stops it.
    virtual bool tone_on(int frequency) = 0;
    virtual void tone_off() = 0;
};

// Raw mode for the life of the object: entered when it is made, the mode
// found put back when it ends, on every way out of the scope. Nested
// sessions leave the mode to the outermost. A null terminal does nothing.
class RawModeSession {
public:
    explicit RawModeSession(Terminal* terminal)
        : terminal_(terminal != nullptr && terminal->enter_raw_mode() ? terminal : nullptr) {}
    ~RawModeSession() {
        if (terminal_ != nullptr) terminal_->leave_raw_mode();
    }
    RawModeSession(const RawModeSession&) = delete;
    RawModeSession& operator=(const RawModeSession&) = delete;

private:
    Terminal* terminal_;
};

// Monotonic time in milliseconds, and sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since a fixed point; never goes back.
    virtual std::int64_t now_ms() = 0;
    // Sleeps that many milliseconds (nothing for 0 or less).
    virtual void sleep_ms(std::int64_t ms) = 0;
};

}  // namespace vx::platform
