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

}  // namespace vx_e2e
