// The console that filewise output asks its questions through and holds
// the break signals with: the process's console and the signal mask.
#pragma once

#include <optional>

#include "files/filewise.h"
#include "platform/signals.h"

namespace vx {

struct RunContext;

class RunConsole final : public FilewiseConsole {
public:
    explicit RunConsole(RunContext& context) : context_(context) {}

    // The yes/no prompt on the console, its answer on standard error.
    int ask_yes_no(bool newline) override;

    // Holds may nest; the signals are let through when the outermost ends.
    void hold_break_signals() override;
    void release_break_signals() override;

private:
    RunContext& context_;  // whose console asks
    int holds_ = 0;
    std::optional<platform::BreakSignalHold> hold_;
};

}  // namespace vx
