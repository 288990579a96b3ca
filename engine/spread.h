// A run's inputs spread over worker threads: the run's thread takes each
// input in order (the cursor and the walk, the filewise output begun with
// its lock, its temporary file and its questions), the workers do the rest
// of each input's work, their output goes out in the order of the inputs,
// and what each input leaves the run is merged in that order.
#pragma once

#include <cstddef>

#include "engine/input_cursor.h"
#include "engine/input_job.h"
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

// Whether the run's inputs are worth spreading: the settings keep them
// apart, there is more than one worker, and there are several inputs or
// a directory to walk. Never when temporary files are made inside a tree
// the run walks (the walk would come upon them).
bool spreads_inputs(RunContext& context, const RunSettings& settings, const List& inputs, std::size_t workers);

}  // namespace vx
