// The fatal exits: what was written is flushed, then the installed system
// ends the process.
#include "platform/process.h"

#include <cstdlib>

#include "platform/stream.h"

namespace vx::platform {

namespace {
void (*exit_cleanup)() = nullptr;
thread_local bool exits_thrown = false;
}  // namespace

void set_exit_cleanup(void (*cleanup)()) { exit_cleanup = cleanup; }

FatalExitsThrown::FatalExitsThrown() : outer_(exits_thrown) { exits_thrown = true; }
FatalExitsThrown::~FatalExitsThrown() { exits_thrown = outer_; }

void exit_process(int code) {
    if (exits_thrown) throw FatalExit{std::string(), code};
    flush_all_streams();
    if (exit_cleanup) exit_cleanup();
    installed_system().exit(code);
    std::abort();  // the system's exit does not return
}

// What was written before goes out first; the message follows it.
void exit_with_message(std::string_view message, int code) {
    if (exits_thrown) throw FatalExit{std::string(message), code};
    flush_all_streams();
    standard_error().write(message);
    exit_process(code);
}

}  // namespace vx::platform
