// The console of filewise output when there is no terminal to ask.
#include "engine/filewise_console.h"

#include "platform/stream.h"

namespace vx {

int NoTerminalConsole::ask_yes_no(bool newline) {
    platform::Stream& err = platform::standard_error();
    err.write("<no>");
    if (newline) err.put('\n');
    return 0;
}

}  // namespace vx
