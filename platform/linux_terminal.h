// The controlling terminal and the monotonic clock on Linux, and the
// emergency restore of the terminal's mode and speaker for the exit paths.
#pragma once

#include <memory>

#include "platform/terminal.h"

namespace vx::platform {

// A terminal device: raw mode through termios, timed reads through poll,
// the size from TIOCGWINSZ, the speaker through KIOCSOUND on a Linux
// virtual console (elsewhere there is no tone). Owns the descriptor. The
// mode that raw mode replaced is kept where restore_terminal_now can put it
// back from a signal handler; one terminal at a time can be raw.
class LinuxTerminal final : public Terminal {
public:
    // The process's controlling terminal (/dev/tty); none when it has none.
    static std::unique_ptr<LinuxTerminal> open_controlling();

    // Takes over an open descriptor of a terminal.
    explicit LinuxTerminal(int fd);
    ~LinuxTerminal() override;
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    bool enter_raw_mode() override;
    void leave_raw_mode() override;
    int read_byte(int timeout_ms) override;
    bool input_pending() override;
    void write(std::string_view bytes) override;
    TerminalSize size() override;
    bool tone_on(int frequency) override;
    void tone_off() override;

private:
    int fd_;
    bool virtual_console_;
    bool raw_ = false;
    bool tone_ = false;
};

// CLOCK_MONOTONIC and nanosleep.
class MonotonicClock final : public Clock {
public:
    std::int64_t now_ms() override;
    void sleep_ms(std::int64_t ms) override;
};

// Stops a tone and puts back the mode a raw terminal had before, at once.
// Async-signal-safe, and harmless when there is nothing to undo: the break
// handler and the exit paths call it.
void restore_terminal_now() noexcept;

}  // namespace vx::platform
