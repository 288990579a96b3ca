// Memory: the live-block counter behind -X99, the counting allocator and
// the counted string type every owned text uses.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/process_state.h"

namespace vx {

// An allocator that counts every block it hands out in alloc_level(), so the
// RAII containers of the system keep the count right by construction.
template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() noexcept = default;
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        T* p = std::allocator<T>{}.allocate(n);
        note_block_taken();
        return p;
    }
    void deallocate(T* p, std::size_t n) noexcept {
        std::allocator<T>{}.deallocate(p, n);
        note_block_released();
    }
    friend bool operator==(const CountingAllocator&, const CountingAllocator&) noexcept { return true; }
};

// An owned byte string of the system. Bytes, not characters: no locale.
using Text = std::basic_string<char, std::char_traits<char>, CountingAllocator<char>>;

inline Text to_text(std::string_view s) { return Text(s.data(), s.size()); }

// Ends the process with "\nLack of memory." and exit code 1.
[[noreturn]] void exit_lack_of_memory();

}  // namespace vx
