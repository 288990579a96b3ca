// The signals that end the process: sigaction for the handlers, the signal
// mask for the hold, sigwait for the taker.
#include "platform/signals.h"

#include <unistd.h>

#include <cstddef>
#include <utility>

namespace vx::platform {

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGABRT};

template <std::size_t N>
sigset_t signal_set(const int (&signals)[N]) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    return set;
}

sigset_t ending_signal_set() { return signal_set(kEndingSignals); }
sigset_t fault_signal_set() { return signal_set(kFaultSignals); }

// Installs the handler for each signal whose action is one it may take
// over; while it runs, the ending signals are held back. A signal ignored
// at the start (nohup, a background job) is never taken. An ending signal
// is taken only from its default action (or from this handler, installed
// by an earlier run): a process started by exec has no other, and a host
// that runs vx in-process and times its work by SIGALRM (a fuzzer) keeps
// its handler. A fault is taken from whatever handles it.
template <std::size_t N>
void install(const int (&signals)[N], void (*handler)(int), bool over_handlers) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = ending_signal_set();
    action.sa_flags = 0;
    for (int s : signals) {
        struct sigaction old = {};
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        const bool default_or_mine = (old.sa_flags & SA_SIGINFO) == 0 &&
                                     (old.sa_handler == SIG_DFL || old.sa_handler == handler);
        if (!default_or_mine && !over_handlers) continue;
        sigaction(s, &action, nullptr);
    }
}

}  // namespace

void install_break_handler(void (*handler)(int)) {
    install(kEndingSignals, handler, false);
    signal(SIGXFSZ, SIG_IGN);
}

void install_fault_handler(void (*handler)(int)) { install(kFaultSignals, handler, true); }

void die_of(int sig) noexcept {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(sig, &action, nullptr);
    // Raised while the handler runs, the signal waits until it returns; a
    // fault that the return repeats meets the default action as well.
    raise(sig);
}

SignalMaskHold::SignalMaskHold(const sigset_t& held) { pthread_sigmask(SIG_BLOCK, &held, &previous_); }

SignalMaskHold::~SignalMaskHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

BreakSignalHold::BreakSignalHold() : SignalMaskHold(ending_signal_set()) {}

FaultSignalHold::FaultSignalHold() : SignalMaskHold(fault_signal_set()) {}

namespace {

// The signal that tells the taker to stop: one of the real-time signals,
// which nothing else here sends, thread-directed to the taker alone.
int taker_stop_signal() { return SIGRTMIN; }

}  // namespace

EndingSignalTaker::EndingSignalTaker(std::function<void(int)> take) : take_(std::move(take)) {
    sigset_t set = ending_signal_set();
    sigaddset(&set, taker_stop_signal());
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    thread_ = std::thread([this] { take_signals(); });
}

EndingSignalTaker::~EndingSignalTaker() {
    stopping_.store(true, std::memory_order_release);
    pthread_kill(thread_.native_handle(), taker_stop_signal());
    thread_.join();
    // A stop signal never sent to another thread is never pending here.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void EndingSignalTaker::take_signals() {
    sigset_t set = ending_signal_set();
    sigaddset(&set, taker_stop_signal());
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == taker_stop_signal()) {
            if (stopping_.load(std::memory_order_acquire)) return;
            continue;
        }
        take_(sig);
    }
}

bool is_break_signal(int sig) noexcept {
    for (int s : kBreakSignals) {
        if (s == sig) return true;
    }
    return false;
}

void unlink_now(const char* name) noexcept { ::unlink(name); }

void remove_directory_now(const char* name) noexcept { ::rmdir(name); }

void exit_now(int code) noexcept { _exit(code); }

}  // namespace vx::platform
