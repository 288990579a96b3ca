// The break signals: sigaction for the handler, the signal mask for the hold.
#include "platform/signals.h"

#include <unistd.h>

namespace vx::platform {

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t break_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kBreakSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void install_break_handler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = break_signal_set();
    action.sa_flags = 0;
    for (int s : kBreakSignals) {
        struct sigaction old = {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

BreakSignalHold::BreakSignalHold() {
    const sigset_t set = break_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

BreakSignalHold::~BreakSignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void unlink_now(const char* name) noexcept { ::unlink(name); }

void exit_now(int code) noexcept { _exit(code); }

}  // namespace vx::platform
