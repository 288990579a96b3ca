// The console: screen actions as ANSI control sequences on a terminal.
#include "platform/console.h"

#include <unistd.h>

namespace vx::platform {

void clear_to_end_of_line(Stream& out) {
    if (isatty(out.fd())) out.write("\x1b[K");
}

}  // namespace vx::platform
