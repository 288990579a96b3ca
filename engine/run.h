// The run: one run from its words to its exit code, and what makes the
// inputs of a run independent of each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/process_context.h"
#include "files/line_reader.h"
#include "options/letters.h"
#include "platform/system.h"

namespace vx {

// What every run of the process shares: the system it runs on, the
// process context (the line width, VXFILES, TMPDIR), the environment
// entries it started with, the console (a key pushed back by one run is
// read by the next), and the one reader of standard input, so that a run
// that stops early leaves the lines it has not taken to the runs after it.
struct RunContext {
    RunContext(platform::System& s, ProcessContext& p, std::vector<std::string> entries)
        : system(s),
          process(p),
          environment(std::move(entries)),
          standard_input(s.standard_file(platform::StandardFile::input)) {}

    // The console, made at its first use: a run that reads no key, asks
    // nothing and has no screen action or note never opens the terminal.
    Console& console() {
        if (!console_) console_.emplace(system.terminal(), system.clock());
        return *console_;
    }

    platform::System& system;
    ProcessContext& process;
    std::vector<std::string> environment;
    LineReader standard_input;
    // A run's -N0 test closed standard input: later runs read nothing more.
    bool standard_input_closed = false;

private:
    std::optional<Console> console_;
};

// Executes one run (word 0 is the program path); the run's exit code. A
// run is its set-up, then one InputJob for each input its cursor comes to,
// in order, then its end; what a later input reads from an earlier one is
// in AcrossInputs (engine/input_job.h).
std::int16_t execute_run(RunContext& context, const Words& words);

// The settings that make a run's inputs depend on each other. With none of
// them in use, or each only in its per-input form, what one input's job
// writes, says and notes depends on that input and the run's set-up
// alone, and what crosses the inputs adds up afterwards: the events of the
// exit code, whether some line was taken, the read, write and filewise
// failures, a line cut at the width, and the line counts that -x20 makes
// the code (their sum over the inputs, or the last input's where it
// counts per input).
//
//   -i/-I      the input range over the run (per input: a value below 0);
//              past its end the run stops
//   -o/-O      the output range over the run (per input: a value below 0)
//   -N         the output limit over the run (per input: a value below 0);
//              reaching it stops the run. -N0 in any form: the emptiness
//              test, which over the run ends the inputs at the first one
//   -#         numbers of the lines written over the run (mode 1, unless -N
//              counts per input) or of the lines read over it (mode 2,
//              unless -i/-I count per input)
//   -p/-P      the markers' switch and place in their list
//   -!         the lines kept after a grip run on into the next input
//   -y0, -Y0   a blank line after the blank that ended the last input
//   -y2, -y<0  the line before, compared across inputs
//   -u/-U      one side line for each line read, whatever its input
//   -:         the -: lines go to the first input that reaches its lines
//              (a renamed or skipped input does not), -c to them alone
//   -=         the edits of the environment block, in order
//   -X3..-X6, -X11  the headers and scan lines number the inputs that get
//              one, and modes 5 and 6 set an input off from the last one
//              shown
//   -{1, -{2   a question at the terminal for an input, in its turn
//
// Besides settings, an input depends on the order when it is standard
// input, a FIFO or a device (read in its turn), or under filewise output
// the same file as another input. -$, -&, -z/-Z, -B, -E, -c1, -c2 and -^
// act at the set-up or the end of the run, not per input.

}  // namespace vx
