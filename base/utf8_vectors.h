// Sixteen bytes of UTF-8 text at a time, with the compiler's vector
// extensions on processors with SSE2: loads, masks of the bytes in a range
// and the bit of each lane. Without SSE2 the callers take their letter by
// letter way.
#pragma once

#include <cstring>

namespace vx {

#if defined(__SSE2__)
#define VX_UTF8_VECTORS 1

// Arithmetic on the unsigned lanes wraps; a comparison gives a lane of all
// ones where it holds (a signed lane). A scalar in an operation with a
// vector stands for each of its lanes.
using Lanes16 = unsigned char __attribute__((vector_size(16)));
using Mask16 = signed char __attribute__((vector_size(16)));

inline Lanes16 load16(const char* p) {
    Lanes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(char* p, Lanes16 v) { std::memcpy(p, &v, sizeof v); }

// The lanes whose byte is from `from` to `to`: those bytes moved to the
// smallest signed ones, then one comparison.
inline Mask16 in_range(Lanes16 v, unsigned char from, unsigned char to) {
    const Lanes16 moved = v + static_cast<unsigned char>(0x80 - from);
    return reinterpret_cast<Mask16>(moved) < static_cast<signed char>(static_cast<int>(to) - from + 1 - 128);
}

// The continuation bytes, 80 to BF.
inline Mask16 continuations(Lanes16 v) { return (v & 0xC0) == 0x80; }

// A bit a lane, the first lane lowest.
inline unsigned lane_bits(Mask16 m) {
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<char __attribute__((vector_size(16)))>(m)));
}

// The lanes of v where the mask holds, those of w elsewhere.
inline Lanes16 choose(Mask16 m, Lanes16 v, Lanes16 w) {
    const Lanes16 bits = reinterpret_cast<Lanes16>(m);
    return (bits & v) | (~bits & w);
}
#endif

}  // namespace vx
