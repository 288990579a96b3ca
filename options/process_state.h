// The process-wide state: everything that outlives a run, in one place.
// Each run starts from its own words; only these values reach the runs
// after it. Nothing here is ever reset by a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "options/list.h"

namespace vx {

// Live heap blocks the system holds, raised and lowered by the counting
// allocator; -X99 reports a run's difference. Signed 16-bit, wrapping.
extern std::int16_t alloc_level;

// The most bytes, line feed included, that form one line; -j sets it and
// it holds for every later run and option-file line.
extern std::int16_t max_line_width;
// The line width a process starts with.
inline constexpr std::int16_t kDefaultLineWidth = 21844;

// Some line was cut at max_line_width; once set it stays set.
extern bool line_overflow;

// The items of VXFILES, addressed as //1, //2, ...; set once at start.
extern List shorthand_files;

// TMPDIR, the directory for temporary files; set once at start.
extern std::optional<std::string> temp_dir;

// The exit code of the process when a break signal ends it: 0 until a run
// gives a fifth -& value, then that value, kept into later runs. Kept where
// the signal handler can read it, with whether some run gave it (a stop
// ordered from outside ends otherwise with 128 + the signal's number).
std::int16_t break_exit_code();
bool break_exit_code_given();
void set_break_exit_code(std::int16_t code, bool given = true);

// The temporary file a filewise output is writing, while it may exist:
// the break handler deletes it before the process ends. It lives in a
// fixed buffer behind a flag, so that a signal handler can read it without
// allocating and never sees half a name.
inline constexpr std::size_t kTempFileNameCapacity = 4096;  // PATH_MAX, its NUL included

// Names the pending temporary file; false (and nothing named) when the
// name does not fit the buffer or holds a NUL byte.
bool set_current_temp_file(std::string_view name);
// No temporary file is pending (it was deleted, or is kept on purpose).
void clear_current_temp_file();
// The pending temporary file as a C string; null when there is none.
// Safe to call from a signal handler.
const char* current_temp_file();

// max_line_width as a count of bytes. A width that wrapped below 1 (only
// -j-32768 does that) is taken as its unsigned value.
inline std::size_t effective_line_width() {
    return max_line_width > 0 ? static_cast<std::size_t>(max_line_width)
                              : static_cast<std::size_t>(static_cast<std::uint16_t>(max_line_width));
}

}  // namespace vx
