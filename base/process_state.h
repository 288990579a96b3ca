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

// The temporary files filewise output is writing, while they may exist: a
// break, a fault or a fatal exit deletes each before the process ends.
// Each is named in a slot of a fixed set: a name in a fixed buffer behind a
// sequence number, all of them lock-free atomics written with release and
// read with acquire, so that a signal handler or another thread reads a
// slot without allocating or locking and never takes half a name, or a
// name being replaced, for a whole one. A name that ends in "/" is a
// directory the run made for its temporary files, removed after them.
inline constexpr std::size_t kTempFileNameCapacity = 4096;  // PATH_MAX, its NUL included
// More than the inputs a run holds in flight at once (two for each of at
// most 256 workers) and the directories it makes for them, with room to
// spare.
inline constexpr std::size_t kTempFileSlots = 536;

// Names a pending temporary file; its slot, or -1 (and nothing named) when
// the name does not fit the buffer, holds a NUL byte or is empty, or no
// slot is free.
int add_pending_temp_file(std::string_view name);
// The file of the slot is no longer pending (it was deleted, or is kept on
// purpose); the slot is free again. Nothing for -1.
void clear_pending_temp_file(int slot);
// The name pending in the slot, NUL-terminated, into out; false when the
// slot names none at the moment. Safe to call from a signal handler.
bool pending_temp_file(std::size_t slot, char (&out)[kTempFileNameCapacity]);
// How many temporary files are pending.
std::size_t pending_temp_file_count();

}  // namespace vx
