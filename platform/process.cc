// The fatal exits: what was written is flushed, then the installed system
// ends the process.
#include "platform/process.h"

#include <cstdlib>

#include "platform/stream.h"

namespace vx::platform {

void exit_with_message(std::string_view message, int code) {
    flush_all_streams();
    standard_error().write(message);
    standard_error().flush();
    installed_system().exit(code);
    std::abort();  // the system's exit does not return
}

void exit_process(int code) {
    flush_all_streams();
    installed_system().exit(code);
    std::abort();
}

}  // namespace vx::platform
