// The live-block counter and the end of the process on exhausted memory.
#include "base/memory.h"

#include "platform/process.h"

namespace vx {

void exit_lack_of_memory() { platform::exit_with_message("\nLack of memory.", 1); }

}  // namespace vx
