// The process-wide state and its initial values.
#include "options/process_state.h"

namespace vx {

std::int16_t alloc_level = 0;
std::int16_t max_line_width = 21844;
bool line_overflow = false;
List shorthand_files;
std::optional<std::string> temp_dir;

}  // namespace vx
