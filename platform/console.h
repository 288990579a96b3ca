// The console: the screen actions the output needs. Without a terminal
// they do nothing.
#pragma once

#include "platform/stream.h"

namespace vx::platform {

// Clears the rest of the cursor's screen line when the stream is a terminal.
inline void clear_to_end_of_line(Stream& out) {
    if (out.is_terminal()) out.write("\x1b[K");
}

}  // namespace vx::platform
