// Shared memory and string helpers: the live-block counter and byte search.
#include "options/memory.h"

#include <cstring>

#include "platform/process.h"

namespace vx {

std::int16_t alloc_level = 0;

void exit_lack_of_memory() { platform::exit_with_message("\nLack of memory.", 1); }

void case_fold(char* s, std::size_t n, bool upper) {
    if (upper) {
        for (std::size_t i = 0; i < n; ++i) s[i] = fold_upper(s[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) s[i] = fold_lower(s[i]);
    }
}

const char* find_sub(const char* text, std::size_t text_len, const char* pattern,
                     std::size_t pattern_len, bool fold) {
    if (text_len == 0 || pattern_len == 0 || pattern_len > text_len) return nullptr;
    if (!fold) {
        return static_cast<const char*>(memmem(text, text_len, pattern, pattern_len));
    }
    // Folded search: look for either case of the first byte with memchr-class
    // scanning, then compare the rest through the fold.
    const char first_upper = fold_upper(pattern[0]);
    const char first_lower = fold_lower(pattern[0]);
    const std::size_t last_start = text_len - pattern_len;
    for (std::size_t i = 0; i <= last_start; ++i) {
        char c = text[i];
        if (c != first_upper && c != first_lower) continue;
        std::size_t k = 1;
        while (k < pattern_len && fold_upper(text[i + k]) == fold_upper(pattern[k])) ++k;
        if (k == pattern_len) return text + i;
    }
    return nullptr;
}

std::size_t find_end(std::string_view text, std::string_view pattern, bool fold) {
    const char* hit = find_sub(text.data(), text.size(), pattern.data(), pattern.size(), fold);
    if (!hit) return 0;
    return static_cast<std::size_t>(hit - text.data()) + pattern.size();
}

std::int16_t read_number16(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Accumulating modulo 2^16 keeps exactly the low 16 bits of the number.
    std::uint16_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(s[i] - '0'));
        ++i;
    }
    if (negative) v = static_cast<std::uint16_t>(0u - v);
    return static_cast<std::int16_t>(v);
}

}  // namespace vx
