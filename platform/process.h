// The ways out of the process that bypass a run's normal return.
#pragma once

#include <string_view>

namespace vx::platform {

// Flushes every stream, writes the message on standard error and ends the
// process with the code (the caller sees its low 8 bits).
[[noreturn]] void exit_with_message(std::string_view message, int code);

// Flushes every stream and ends the process.
[[noreturn]] void exit_process(int code);

// What the two exits above do last, before the process ends: the console
// sets it to delete a pending temporary file, as a break does.
void set_exit_cleanup(void (*cleanup)());

}  // namespace vx::platform
