// The end-of-run rules of the exit code.
#include "engine/exit_code.h"

namespace vx {

void ExitCode::end_empty_input(bool line_taken, std::int16_t output_limit) {
    if (!line_taken && output_limit != 0) note_event(Event::empty_input);
}

void ExitCode::end_line_count(std::int16_t numbering_base, std::int16_t numbering_mode, bool count_input_per_file,
                              std::int32_t lines_in, std::int32_t lines_in_file, std::int32_t lines_out) {
    if (selector_ != select_count) return;
    const std::int32_t counted = numbering_mode == 2 ? (count_input_per_file ? lines_in_file : lines_in) : lines_out;
    code_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(numbering_base) + static_cast<std::uint32_t>(counted));
}

}  // namespace vx
