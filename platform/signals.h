// The signals that end the process: the break signals and the others whose
// default would end it without its clean-up, the handler that ends it, a
// hold that keeps them back for a while, a thread that takes them while
// several threads work, the signals of a fault, and the async-signal-safe
// calls a handler may make.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vx::platform {

// Installs the handler for the signals that end the process from outside:
// the break signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM and SIGPROF; while it runs the others are
// held back. A signal that the process was started with ignored (nohup, a
// background job) stays ignored, and one that a host running vx in-process
// handles itself stays with the host. SIGXFSZ is ignored from here on, so that
// a write past the file size limit fails (EFBIG) and is reported as such
// instead of ending the process with its temporary file left behind.
void install_break_handler(void (*handler)(int));

// Installs the handler for the signals of a fault (SIGSEGV, SIGBUS,
// SIGABRT), which cleans up and then calls die_of, in place of whatever
// handled them. A signal ignored at the start stays ignored.
void install_fault_handler(void (*handler)(int));

// Ends the process of the signal, as it would have ended without the
// handler (a core dump included): the signal's default action is put back
// and the signal raised again. Async-signal-safe.
void die_of(int sig) noexcept;

// Holds a set of signals back on this thread for the life of the object;
// the mask found is put back when it ends, and a signal that came meanwhile
// acts then.
class SignalMaskHold {
public:
    SignalMaskHold(const SignalMaskHold&) = delete;
    SignalMaskHold& operator=(const SignalMaskHold&) = delete;

protected:
    explicit SignalMaskHold(const sigset_t& held);
    ~SignalMaskHold();

private:
    sigset_t previous_;
};

// Holds the signals of install_break_handler back.
class BreakSignalHold : SignalMaskHold {
public:
    BreakSignalHold();
};

// Holds the fault signals of install_fault_handler back on this thread for
// the life of the object, for a moment as short as the making and naming
// of a temporary file: one sent by kill then waits until its handler can
// find the file. A real fault meanwhile ends the process at once, as it
// would with no handler.
class FaultSignalHold : SignalMaskHold {
public:
    FaultSignalHold();
};

// Takes the signals of install_break_handler on a thread of its own, for a
// process of several threads, none of which may be stopped in a handler
// halfway through its work. While it lives the signals are held back in the
// thread that made it and in every thread that one starts afterwards; each
// signal that comes is handed to take on the taker's thread, which may
// wait for the others to reach a safe point and then end the process. When
// it ends, its thread is stopped and joined and the mask found is put back:
// a signal that came meanwhile acts then, through the handler.
class EndingSignalTaker {
public:
    explicit EndingSignalTaker(std::function<void(int)> take);
    ~EndingSignalTaker();
    EndingSignalTaker(const EndingSignalTaker&) = delete;
    EndingSignalTaker& operator=(const EndingSignalTaker&) = delete;

private:
    void take_signals();

    std::function<void(int)> take_;
    sigset_t previous_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Whether the signal is one of the break signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT). Async-signal-safe.
bool is_break_signal(int sig) noexcept;

// Deletes the file; nothing is reported. Async-signal-safe.
void unlink_now(const char* name) noexcept;

// Deletes the directory when it is empty; nothing is reported.
// Async-signal-safe.
void remove_directory_now(const char* name) noexcept;

// Ends the process at once with the code (the caller sees its low 8 bits):
// no buffer is flushed, every descriptor is closed. Async-signal-safe.
[[noreturn]] void exit_now(int code) noexcept;

}  // namespace vx::platform
