// The end-of-run rules of the exit code.
#include "engine/exit_code.h"

namespace vx {

void ExitCode::end_empty_input(bool line_taken, std::int16_t output_limit) {
    if (!line_taken && output_limit != 0) note_event(Event::empty_input);
}

void ExitCode::end_line_count(std::int32_t counted_number) {
    if (selector_ != select_count) return;
    code_ = static_cast<std::int16_t>(static_cast<std::uint32_t>(counted_number));
}

}  // namespace vx
