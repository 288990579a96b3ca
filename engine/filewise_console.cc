// The console of filewise output: the prompt and the signal hold.
#include "engine/filewise_console.h"

#include "console/key_reader.h"
#include "engine/run.h"
#include "platform/stream.h"

namespace vx {

int RunConsole::ask_yes_no(bool newline) { return vx::ask_yes_no(context_.console(), platform::standard_error(), newline); }

void RunConsole::hold_break_signals() {
    if (holds_++ == 0) hold_.emplace();
}

void RunConsole::release_break_signals() {
    if (holds_ > 0 && --holds_ == 0) hold_.reset();
}

}  // namespace vx
