// The run loop: one run from its words to its exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/line_reader.h"
#include "options/letters.h"
#include "options/utf8.h"
#include "platform/system.h"

namespace vx {

// What every run of the process shares: the system it runs on, the
// environment entries it started with, the console (a key pushed back by
// one run is read by the next), and the one reader of standard input, so
// that a run that stops early leaves the lines it has not taken to the
// runs after it.
struct RunContext {
    RunContext(platform::System& s, std::vector<std::string> entries)
        : system(s), environment(std::move(entries)), standard_input(s.standard_file(platform::StandardFile::input)) {}

    // The console, made at its first use: a run that reads no key, asks
    // nothing and has no screen action or note never opens the terminal.
    Console& console() {
        if (!console_) console_.emplace(system.terminal(), system.clock());
        return *console_;
    }

    platform::System& system;
    std::vector<std::string> environment;
    // How letters count, from the locale the process started in.
    Letters letters = Letters::bytes;
    LineReader standard_input;
    // A run's -N0 test closed standard input: later runs read nothing more.
    bool standard_input_closed = false;

private:
    std::optional<Console> console_;
};

// Executes one run (word 0 is the program path); the run's exit code.
std::int16_t execute_run(RunContext& context, const Words& words);

}  // namespace vx
