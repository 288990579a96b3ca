// Monotonic milliseconds and sleeping, for the end-to-end tests that time
// the binary or poll what it shows.
#pragma once

#include <cerrno>
#include <ctime>

namespace vx_e2e {

inline long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline void sleep_ms(int ms) {
    struct timespec ts = {ms / 1000, static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Waits for the condition, checking it every step_ms; false when the time
// ran out first.
template <class Condition>
bool wait_for(Condition done, int timeout_ms, int step_ms = 1) {
    const long long deadline = now_ms() + timeout_ms;
    while (!done()) {
        if (now_ms() >= deadline) return false;
        sleep_ms(step_ms);
    }
    return true;
}

}  // namespace vx_e2e
