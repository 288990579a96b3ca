// The process-wide state and its initial values.
#include "base/process_state.h"

#include <atomic>
#include <csignal>
#include <cstdint>

namespace vx {

namespace detail {
constinit thread_local std::int16_t thread_blocks = 0;
}

namespace {

// The blocks counted by the threads that ended.
std::atomic<std::int16_t> ended_threads_blocks{0};

// What the break handler reads: plain memory behind sig_atomic_t flags.
volatile std::sig_atomic_t break_code = 0;
volatile std::sig_atomic_t break_code_given = 0;

// One pending temporary file. Only the thread that took the slot writes
// it; a reader takes a name only when the sequence number was even and
// unchanged around its reading.
struct TempFileSlot {
    std::atomic<bool> taken{false};
    std::atomic<std::uint32_t> sequence{0};  // odd while the name changes
    std::atomic<std::size_t> length{0};      // 0: no name
    std::atomic<char> name[kTempFileNameCapacity];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<char>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

TempFileSlot temp_file_slots[kTempFileSlots];
// One past the last slot ever taken: the slots beyond were never written,
// and are never read, so that an ending looks through the few a run used
// rather than bringing in the pages of every slot.
std::atomic<std::size_t> slots_reached{0};

// The slot's name set to the bytes (none for an empty one), by the thread
// that holds the slot.
void write_slot(TempFileSlot& slot, std::string_view name) {
    const std::uint32_t s = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(s + 1, std::memory_order_relaxed);
    // Each byte is stored with release, so that a reader that sees one new
    // byte also sees the odd sequence number before it (no fences: the
    // thread sanitizer follows only orders on the atomics themselves).
    for (std::size_t i = 0; i < name.size(); ++i) slot.name[i].store(name[i], std::memory_order_release);
    slot.length.store(name.size(), std::memory_order_release);
    slot.sequence.store(s + 2, std::memory_order_release);
}

}  // namespace

std::int16_t alloc_level() {
    return static_cast<std::int16_t>(ended_threads_blocks.load(std::memory_order_relaxed) + detail::thread_blocks);
}

void set_alloc_level(std::int16_t level) {
    detail::thread_blocks = static_cast<std::int16_t>(level - ended_threads_blocks.load(std::memory_order_relaxed));
}

ThreadAllocations::~ThreadAllocations() {
    ended_threads_blocks.fetch_add(detail::thread_blocks, std::memory_order_relaxed);
    detail::thread_blocks = 0;
}

std::int16_t break_exit_code() { return static_cast<std::int16_t>(break_code); }
bool break_exit_code_given() { return break_code_given != 0; }
void set_break_exit_code(std::int16_t code, bool given) {
    break_code = code;
    break_code_given = given ? 1 : 0;
}

int add_pending_temp_file(std::string_view name) {
    if (name.empty() || name.size() >= kTempFileNameCapacity || name.find('\0') != std::string_view::npos) return -1;
    for (std::size_t i = 0; i < kTempFileSlots; ++i) {
        TempFileSlot& slot = temp_file_slots[i];
        bool expected = false;
        if (slot.taken.load(std::memory_order_relaxed) ||
            !slot.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            continue;
        }
        std::size_t reached = slots_reached.load(std::memory_order_relaxed);
        while (reached <= i && !slots_reached.compare_exchange_weak(reached, i + 1, std::memory_order_release)) {
        }
        write_slot(slot, name);
        return static_cast<int>(i);
    }
    return -1;
}

void clear_pending_temp_file(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_reached.load(std::memory_order_acquire)) return;
    TempFileSlot& s = temp_file_slots[slot];
    write_slot(s, {});
    s.taken.store(false, std::memory_order_release);
}

bool pending_temp_file(std::size_t slot, char (&out)[kTempFileNameCapacity]) {
    if (slot >= slots_reached.load(std::memory_order_acquire)) return false;
    const TempFileSlot& s = temp_file_slots[slot];
    // A writer is never held up by a reader: a name that changes while it
    // is read is read again, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint32_t before = s.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;
        // Acquire loads keep the second reading of the sequence number
        // after every byte read.
        const std::size_t n = s.length.load(std::memory_order_acquire);
        if (n == 0 || n >= kTempFileNameCapacity) {
            if (s.sequence.load(std::memory_order_relaxed) == before) return false;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) out[i] = s.name[i].load(std::memory_order_acquire);
        out[n] = '\0';
        if (s.sequence.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
}

std::size_t pending_temp_file_count() {
    std::size_t n = 0;
    char name[kTempFileNameCapacity];
    for (std::size_t i = 0; i < kTempFileSlots; ++i) {
        if (pending_temp_file(i, name)) ++n;
    }
    return n;
}

}  // namespace vx
