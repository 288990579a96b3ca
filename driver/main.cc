// vx: a line filter. Hands the command line and the environment entries to
// the program entry on the Linux system, and turns exhausted memory into
// its message.
#include <new>

#include "driver/program.h"
#include "base/memory.h"
#include "platform/linux_system.h"
#include "platform/process.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
    vx::platform::LinuxSystem system;
    // The scope lets the exits below flush and end through the system.
    vx::platform::SystemScope scope(system);
    try {
        vx::Words words(argv, argv + argc);
        if (words.empty()) words.emplace_back("vx");
        const int code = vx::run_program(system, words, vx::platform::LinuxSystem::environment_entries());
        vx::platform::exit_process(code);
    } catch (const std::bad_alloc&) {
        vx::exit_lack_of_memory();
    }
}
