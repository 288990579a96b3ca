// A run's inputs spread over worker threads: the run's thread takes each
// input in order (the cursor and the walk, the filewise output begun with
// its lock, its temporary file and its questions), or, with two workers and
// no filewise output, the workers take them in turn, the run's thread one
// of them; the workers do the rest of each input's work, their output goes
// out in the order of the inputs, and what each input leaves the run is
// merged in that order.
#pragma once

#include <cstddef>

#include "engine/input_cursor.h"
#include "engine/input_job.h"
#include "engine/process_context.h"
#include "files/filewise.h"

namespace vx {

struct RunContext;

// What a run hands the workers.
struct SpreadSetup {
    JobContext& run;         // the run's own stages, sink and what crosses its inputs
    InputCursor& cursor;     // its inputs
    FilewiseConsole& console;  // its console: questions, once a question makes the rest serial
    const RunInputs* run_inputs;  // what no filewise output other than the input itself may be
    std::size_t workers;
};

// How the spreading ended.
enum class SpreadEnd {
    inputs_over,       // no input is left, or the run stopped
    serial_from_here,  // a question was asked: the run takes its remaining inputs one after another
};

// Takes the run's inputs on the workers until they are over, the run stops,
// or a question makes the rest serial. Each stream gets what the run
// writes taking one input after another; an input that is standard input,
// a FIFO or a device given by -f, or that asks a question, takes its serial
// turn on the run's thread; an input is copied back only when every input
// before it has done all that could end the run. On every way out every
// job is merged or given up and every worker joined; a fatal exit of a job
// ends the process in the job's turn, after the output before it. While
// the workers live, the ending signals are taken by a thread of their own,
// which lets a copy back in progress finish and then ends the process
// without a temporary file left.
SpreadEnd spread_inputs(const SpreadSetup& setup);

// Whether a run's inputs are spread over the workers, and why not when not.
enum class SpreadChoice {
    spreads,
    one_input,     // a single input that is no directory to walk: nothing to spread
    one_worker,    // VXTHREADS=1, or a single processor
    tied,          // an option ties the inputs to each other (ReadPlan::tied_by)
    temp_in_tree,  // temporary files are made inside a tree the run walks (the walk would come upon them)
};

// The choice for a run with these settings and inputs over so many workers,
// made once at its set-up.
SpreadChoice spread_choice(platform::System& system, const ProcessContext& process, const RunSettings& settings,
                           const List& inputs);

}  // namespace vx
