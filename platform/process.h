// Process start and end: the exit paths that bypass the normal return.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// Flushes the standard streams, writes the message on standard error and
// ends the process with the code (the caller sees its low 8 bits).
[[noreturn]] void exit_with_message(std::string_view message, int code);

// Flushes the standard streams and ends the process.
[[noreturn]] void exit_process(int code);

// Path of the running executable, or empty when the system does not say.
std::string executable_path();

}  // namespace vx::platform

namespace vx::platform {

// The process environment entries, NAME=value, in their order.
std::vector<std::string> environment_entries();

}  // namespace vx::platform
