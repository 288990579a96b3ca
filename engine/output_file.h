// The run's -^ output file, opened at its set-up.
#pragma once

#include <memory>

#include "base/list.h"
#include "engine/settings.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx {

struct OutputFile {
    // The first name that opened (for appending with -+1); null when none
    // did or none was given: the run's output is standard output.
    std::unique_ptr<platform::Stream> stream;
    // A name was refused because it is the standard input the run reads:
    // the run ends with exit code 1.
    bool refused = false;
};

// The first -^ name that opens becomes the run's output; names that fail
// are passed over without a message. A name that is also an input (of
// inputs, the run's input list) or a side file is passed over with one:
// opening it would empty the file before it is read (or, appending, make
// the run read what it writes, without end). So is the standard input the
// run reads, and that run then ends with exit code 1, as the standard
// tools end.
OutputFile open_output_file(platform::System& system, const RunSettings& settings, const List& inputs);

}  // namespace vx
