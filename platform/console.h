// The console: the screen actions the output needs. Without a terminal
// they do nothing.
#pragma once

#include "platform/stream.h"

namespace vx::platform {

// Clears the rest of the cursor's screen line when the stream is a terminal.
void clear_to_end_of_line(Stream& out);

}  // namespace vx::platform
