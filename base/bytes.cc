// Byte classes, case folding and the reading of option numbers.
#include "base/bytes.h"

namespace vx {

bool is_blank_line(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n') return false;
    }
    return true;
}

namespace {

// a-z to A-Z (or back) without a branch, 16 bytes at a time where it can:
// a loop of fixed length the compiler turns into vector code, then the
// rest byte by byte.
template <bool Upper>
void fold_block(char* s, std::size_t n) {
    constexpr unsigned char kFrom = Upper ? 'a' : 'A';
    auto fold = [](unsigned char c) {
        const unsigned char shift = static_cast<unsigned char>(c - kFrom) < 26 ? 32 : 0;
        return static_cast<char>(Upper ? c - shift : c + shift);
    };
    unsigned char* u = reinterpret_cast<unsigned char*>(s);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (std::size_t k = 0; k < 16; ++k) u[i + k] = static_cast<unsigned char>(fold(u[i + k]));
    }
    for (; i < n; ++i) u[i] = static_cast<unsigned char>(fold(u[i]));
}

}  // namespace

void case_fold(char* s, std::size_t n, bool upper) {
    if (upper) fold_block<true>(s, n);
    else fold_block<false>(s, n);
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
