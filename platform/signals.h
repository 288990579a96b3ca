// The break signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the handler that
// ends the process, a hold that keeps them back for a while, and the
// async-signal-safe calls a handler may make.
#pragma once

#include <signal.h>

namespace vx::platform {

// Installs the handler for the four break signals; while it runs the
// others are held back. A break signal that the process was started with
// ignored (nohup, a background job) stays ignored.
void install_break_handler(void (*handler)(int));

// Holds the break signals back for the life of the object; the mask found
// is put back when it ends, and a signal that came meanwhile acts then.
class BreakSignalHold {
public:
    BreakSignalHold();
    ~BreakSignalHold();
    BreakSignalHold(const BreakSignalHold&) = delete;
    BreakSignalHold& operator=(const BreakSignalHold&) = delete;

private:
    sigset_t previous_;
};

// Deletes the file; nothing is reported. Async-signal-safe.
void unlink_now(const char* name) noexcept;

// Ends the process at once with the code (the caller sees its low 8 bits):
// no buffer is flushed, every descriptor is closed. Async-signal-safe.
[[noreturn]] void exit_now(int code) noexcept;

}  // namespace vx::platform
