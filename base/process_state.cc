// The process-wide state and its initial values.
#include "base/process_state.h"

#include <atomic>
#include <csignal>
#include <cstring>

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
char temp_file_name[kTempFileNameCapacity];
volatile std::sig_atomic_t temp_file_named = 0;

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

// The flag is cleared before the buffer changes and set only after the
// whole name is in it; the signal fences keep the compiler from moving the
// copy across either, so a handler reads a whole name or none.

bool set_current_temp_file(std::string_view name) {
    temp_file_named = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.empty() || name.size() >= kTempFileNameCapacity || name.find('\0') != std::string_view::npos) return false;
    std::memcpy(temp_file_name, name.data(), name.size());
    temp_file_name[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_file_named = 1;
    return true;
}

void clear_current_temp_file() {
    temp_file_named = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

const char* current_temp_file() { return temp_file_named ? temp_file_name : nullptr; }

}  // namespace vx
