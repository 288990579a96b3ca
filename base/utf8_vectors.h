// Sixteen bytes of UTF-8 text at a time, with the compiler's vector
// extensions on processors with SSE2: loads, masks of the bytes in a range
// and the bit of each lane. Without SSE2 the callers take their letter by
// letter way. On x86-64, sixty-four at a time with the byte permutations
// of AVX-512 VBMI, for the processors found to have them when vx runs.
#pragma once

#include <cstdint>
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixty-four bytes at a time with the byte permutation of AVX-512 VBMI,
// for the functions built for it (VX_WIDE_TARGET), which run only where
// wide_vectors_supported() holds.
#define VX_UTF8_WIDE 1
#define VX_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

using Lanes64 = unsigned char __attribute__((vector_size(64)));

inline bool wide_vectors_supported() {
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi");
    return supported;
}

VX_WIDE_TARGET inline Lanes64 load64(const char* p) {
    Lanes64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

VX_WIDE_TARGET inline void store64(char* p, Lanes64 v) { std::memcpy(p, &v, sizeof v); }

// The lanes of v where the mask has a bit to p; the other bytes there stay.
VX_WIDE_TARGET inline void store64_where(char* p, std::uint64_t m, Lanes64 v) {
    using Bytes = char __attribute__((vector_size(64)));
#if defined(__clang__)
    __builtin_ia32_storedquqi512_mask(reinterpret_cast<Bytes*>(p), reinterpret_cast<Bytes>(v), m);
#else
    __builtin_ia32_storedquqi512_mask(p, reinterpret_cast<Bytes>(v), m);
#endif
}

// Each lane the byte of table that the low six bits of its index name.
VX_WIDE_TARGET inline Lanes64 permute64(Lanes64 table, Lanes64 index) {
    using Bytes = char __attribute__((vector_size(64)));
#if defined(__clang__)
    return reinterpret_cast<Lanes64>(
            __builtin_ia32_permvarqi512(reinterpret_cast<Bytes>(table), reinterpret_cast<Bytes>(index)));
#else
    return reinterpret_cast<Lanes64>(__builtin_ia32_permvarqi512_mask(
            reinterpret_cast<Bytes>(table), reinterpret_cast<Bytes>(index), reinterpret_cast<Bytes>(table), ~0ULL));
#endif
}

// Each lane the byte of a table of 128, low then high, that the low seven
// bits of its index name.
VX_WIDE_TARGET inline Lanes64 permute128(Lanes64 low, Lanes64 high, Lanes64 index) {
    using Bytes = char __attribute__((vector_size(64)));
#if defined(__clang__)
    return reinterpret_cast<Lanes64>(__builtin_ia32_vpermi2varqi512(
            reinterpret_cast<Bytes>(low), reinterpret_cast<Bytes>(index), reinterpret_cast<Bytes>(high)));
#else
    return reinterpret_cast<Lanes64>(__builtin_ia32_vpermt2varqi512_mask(
            reinterpret_cast<Bytes>(index), reinterpret_cast<Bytes>(low), reinterpret_cast<Bytes>(high), ~0ULL));
#endif
}

// Each lane c.
VX_WIDE_TARGET inline Lanes64 splat64(unsigned char c) { return Lanes64{} + c; }

// A bit a lane, the first lane lowest, where the unsigned bytes of a and b
// compare as the predicate says: 0 equal, 1 less, 4 not equal.
template <int kPredicate>
VX_WIDE_TARGET inline std::uint64_t lanes_where(Lanes64 a, Lanes64 b) {
    using Bytes = char __attribute__((vector_size(64)));
    return __builtin_ia32_ucmpb512_mask(reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(b), kPredicate, ~0ULL);
}
VX_WIDE_TARGET inline std::uint64_t equal64(Lanes64 a, unsigned char c) { return lanes_where<0>(a, splat64(c)); }
VX_WIDE_TARGET inline std::uint64_t below64(Lanes64 a, unsigned char c) { return lanes_where<1>(a, splat64(c)); }
VX_WIDE_TARGET inline std::uint64_t unequal64(Lanes64 a, unsigned char c) { return lanes_where<4>(a, splat64(c)); }
// A bit a lane where a has any of the bits.
VX_WIDE_TARGET inline std::uint64_t has64(Lanes64 a, unsigned char bits) {
#if defined(__clang__)
    return unequal64(a & bits, 0);
#else
    using Bytes = char __attribute__((vector_size(64)));
    return __builtin_ia32_ptestmb512(reinterpret_cast<Bytes>(a), reinterpret_cast<Bytes>(splat64(bits)), ~0ULL);
#endif
}

// The lanes of v where the mask has a bit, those of w elsewhere.
VX_WIDE_TARGET inline Lanes64 choose64(std::uint64_t m, Lanes64 v, Lanes64 w) {
    using Bytes = char __attribute__((vector_size(64)));
#if defined(__clang__)
    return reinterpret_cast<Lanes64>(__builtin_ia32_selectb_512(m, reinterpret_cast<Bytes>(v), reinterpret_cast<Bytes>(w)));
#else
    return reinterpret_cast<Lanes64>(__builtin_ia32_blendmb_512_mask(reinterpret_cast<Bytes>(w), reinterpret_cast<Bytes>(v), m));
#endif
}
#endif
#endif

}  // namespace vx
