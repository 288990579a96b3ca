// The process-wide state: everything that outlives a run, in one place.
// Each run starts from its own words; only these values reach the runs
// after it. Nothing here is ever reset by a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "options/list.h"

namespace vx {

// Live heap blocks the system holds, raised and lowered by the counting
// allocator; -X99 reports a run's difference. Signed 16-bit, wrapping.
extern std::int16_t alloc_level;

// The most bytes, line feed included, that form one line; -j sets it and
// it holds for every later run and option-file line.
extern std::int16_t max_line_width;

// Some line was cut at max_line_width; once set it stays set.
extern bool line_overflow;

// The items of VXFILES, addressed as //1, //2, ...; set once at start.
extern List shorthand_files;

// TMPDIR, the directory for temporary files; set once at start.
extern std::optional<std::string> temp_dir;

// max_line_width as a count of bytes. A width that wrapped below 1 (only
// -j-32768 does that) is taken as its unsigned value.
inline std::size_t effective_line_width() {
    return max_line_width > 0 ? static_cast<std::size_t>(max_line_width)
                              : static_cast<std::size_t>(static_cast<std::uint16_t>(max_line_width));
}

}  // namespace vx
