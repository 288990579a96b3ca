// The console of the process: its terminal (or none), the clock, and the
// one key source over them that every key reading shares.
#pragma once

#include "console/keys.h"
#include "platform/terminal.h"

namespace vx {

// One per process: a key pushed back or an extended code left unread by
// one reading is read by the next. terminal is null when the process has
// no terminal (a pipe, cron, CI).
class Console {
public:
    Console(platform::Terminal* terminal, platform::Clock& clock)
        : terminal_(terminal), clock_(clock), keys_(terminal, clock) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    platform::Terminal* terminal() const { return terminal_; }
    platform::Clock& clock() const { return clock_; }
    KeySource& keys() { return keys_; }

private:
    platform::Terminal* terminal_;
    platform::Clock& clock_;
    KeySource keys_;
};

}  // namespace vx
