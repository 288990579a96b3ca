// The process-wide state: only what a signal handler or the allocator must
// reach, since neither can be handed an argument. Everything else the runs
// of a process share, the process context carries (engine/process_context.h).
// The terminal's saved mode, which the handler puts back too, is the
// platform's (platform/linux_terminal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx {

// Live heap blocks the system holds, raised and lowered by the counting
// allocator; -X99 reports a run's difference. Signed 16-bit, wrapping.
// Each thread keeps a count of its own, so that an allocation touches no
// memory another thread writes; a thread that ends folds its count into
// the process's (ThreadAllocations).
namespace detail {
extern thread_local constinit std::int16_t thread_blocks;
}
inline void note_block_taken() { detail::thread_blocks = static_cast<std::int16_t>(detail::thread_blocks + 1); }
inline void note_block_released() { detail::thread_blocks = static_cast<std::int16_t>(detail::thread_blocks - 1); }

// The live blocks as this thread sees them: those counted by the threads
// that ended, and its own.
std::int16_t alloc_level();
// Makes alloc_level() give the level: a fatal exit taken in-process (by a
// test or a fuzz target) leaves the blocks of the run it ended counted.
void set_alloc_level(std::int16_t level);

// Held by a thread other than the main one for its whole life: the
// thread's count is folded into the process's when it ends.
class ThreadAllocations {
public:
    ThreadAllocations() = default;
    ~ThreadAllocations();
    ThreadAllocations(const ThreadAllocations&) = delete;
    ThreadAllocations& operator=(const ThreadAllocations&) = delete;
};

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

}  // namespace vx
