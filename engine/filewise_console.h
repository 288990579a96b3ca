// The console that filewise output asks its questions through and holds
// the break signals with.
#pragma once

#include "files/filewise.h"

namespace vx {

// Behaves as a console without a terminal: every question is answered
// "<no>", and there are no break signals to hold.
class NoTerminalConsole final : public FilewiseConsole {
public:
    int ask_yes_no(bool newline) override;
    void hold_break_signals() override {}
    void release_break_signals() override {}
};

}  // namespace vx
