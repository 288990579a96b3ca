// vx: a line filter. Hands the command line and the environment entries to
// the program entry and turns exhausted memory into its message.
#include <new>

#include "driver/program.h"
#include "options/memory.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    try {
        vx::Words words(argv, argv + argc);
        if (words.empty()) words.emplace_back("vx");
        int code = vx::run_program(words, vx::platform::environment_entries());
        vx::platform::exit_process(code);
    } catch (const std::bad_alloc&) {
        vx::exit_lack_of_memory();
    }
}
