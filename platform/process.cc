// Process end paths and facts about the running program.
#include "platform/process.h"

#include <climits>
#include <unistd.h>

#include "platform/stream.h"

namespace vx::platform {

void exit_with_message(std::string_view message, int code) {
    standard_output().flush();
    standard_error().write(message);
    standard_error().flush();
    _exit(code);
}

void exit_process(int code) {
    flush_standard_streams();
    _exit(code);
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace vx::platform

extern char** environ;

namespace vx::platform {

std::vector<std::string> environment_entries() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

}  // namespace vx::platform
