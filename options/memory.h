// Shared memory and string helpers: the live-block counter behind -X99,
// the counted string type every owned text uses, and byte-wise search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vx {

// Process-wide count of live heap blocks the system holds (nodes, texts,
// buffers). Signed 16-bit as the reports show it; it wraps like one.
extern std::int16_t alloc_level;

inline void note_block_taken() { alloc_level = static_cast<std::int16_t>(alloc_level + 1); }
inline void note_block_released() { alloc_level = static_cast<std::int16_t>(alloc_level - 1); }

// An allocator that counts every block it hands out in alloc_level, so the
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

// Lets test failures print a Text as a string.
inline void PrintTo(const Text& t, std::ostream* os) { *os << '"' << std::string_view(t) << '"'; }

// Ends the process with "\nLack of memory." and exit code 1.
[[noreturn]] void exit_lack_of_memory();

// ASCII case folding: only a-z / A-Z change; bytes 128-255 never do.
inline char fold_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char fold_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// In place: with upper, a-z become A-Z; without, A-Z become a-z.
void case_fold(char* s, std::size_t n, bool upper);
inline void case_fold(Text& s, bool upper) { case_fold(s.data(), s.size(), upper); }
inline void case_fold(std::string& s, bool upper) { case_fold(s.data(), s.size(), upper); }

// First occurrence of pattern within text (NUL bytes are ordinary bytes),
// or nullptr; fold makes a-z equal A-Z. Empty text or pattern: nullptr.
const char* find_sub(const char* text, std::size_t text_len, const char* pattern,
                     std::size_t pattern_len, bool fold);

// 0 when either is empty or the pattern does not occur; else the index of
// the first occurrence plus the pattern's length.
std::size_t find_end(std::string_view text, std::string_view pattern, bool fold);

// Reads a number as option values are read: leading white space, an
// optional sign, decimal digits up to the first other byte; no digits give
// 0. Keeps the low 16 bits as a signed number (70000 becomes 4464).
std::int16_t read_number16(std::string_view s);

}  // namespace vx
