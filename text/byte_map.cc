// Byte maps: building the table step by step, reducing it to a case range
// and a few exceptions, and the block loop over that form.
#include "text/byte_map.h"

#include <cstring>

#include "base/bytes.h"

namespace vx {

namespace {

// What the case range makes of a byte, without a branch.
inline unsigned char range_of_upper(unsigned char c) {
    return static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
}
inline unsigned char range_of_lower(unsigned char c) {
    return static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
}

// One chunk of a fixed length in place: the case range, then each
// exception compared with the byte as it came. A fixed length and selects
// in place of branches let the compiler use vector registers throughout.
template <std::size_t N, int Range>
inline void map_chunk(unsigned char* p, const unsigned char* from, const unsigned char* to, int exceptions) {
    unsigned char in[N];
    std::memcpy(in, p, N);
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (Range == 1) p[i] = range_of_upper(in[i]);
        else if constexpr (Range == 2) p[i] = range_of_lower(in[i]);
    }
    for (int e = 0; e < exceptions; ++e) {
        const unsigned char f = from[e], t = to[e];
        for (std::size_t i = 0; i < N; ++i) p[i] = in[i] == f ? t : p[i];
    }
}

template <int Range>
void map_block(unsigned char* p, std::size_t n, const unsigned char* from, const unsigned char* to, int exceptions,
               const unsigned char* table) {
    constexpr std::size_t kWide = 64, kNarrow = 16;
    while (n >= kWide) {
        map_chunk<kWide, Range>(p, from, to, exceptions);
        p += kWide;
        n -= kWide;
    }
    while (n >= kNarrow) {
        map_chunk<kNarrow, Range>(p, from, to, exceptions);
        p += kNarrow;
        n -= kNarrow;
    }
    for (std::size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

}  // namespace

ByteMap::ByteMap() {
    for (unsigned c = 0; c < 256; ++c) table_[c] = static_cast<unsigned char>(c);
    compile();
}

void ByteMap::then_replace(char from, char to) {
    for (unsigned char& t : table_) {
        if (t == static_cast<unsigned char>(from)) t = static_cast<unsigned char>(to);
    }
    compile();
}

void ByteMap::then_replace_folded(char from, char to) {
    const unsigned char up = static_cast<unsigned char>(fold_upper(from));
    const unsigned char low = static_cast<unsigned char>(fold_lower(from));
    for (unsigned char& t : table_) {
        if (t == up || t == low) t = static_cast<unsigned char>(to);
    }
    compile();
}

void ByteMap::then_tabs_to_blanks() { then_replace('\t', ' '); }

void ByteMap::then_fold(bool upper) {
    for (unsigned char& t : table_) {
        const char c = static_cast<char>(t);
        t = static_cast<unsigned char>(upper ? fold_upper(c) : fold_lower(c));
    }
    compile();
}

// Of the three case ranges the one that leaves the fewest exceptions.
void ByteMap::compile() {
    int best = 257;
    for (Range r : {Range::none, Range::upper, Range::lower}) {
        int count = 0;
        for (unsigned c = 0; c < 256; ++c) {
            const unsigned char b = static_cast<unsigned char>(c);
            const unsigned char base = r == Range::upper ? range_of_upper(b) : r == Range::lower ? range_of_lower(b) : b;
            if (table_[c] != base) ++count;
        }
        if (count < best) {
            best = count;
            range_ = r;
        }
    }
    by_table_ = best > kMaxExceptions;
    exceptions_ = 0;
    if (by_table_) return;
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned char b = static_cast<unsigned char>(c);
        const unsigned char base =
            range_ == Range::upper ? range_of_upper(b) : range_ == Range::lower ? range_of_lower(b) : b;
        if (table_[c] != base) {
            from_[exceptions_] = b;
            to_[exceptions_] = table_[c];
            ++exceptions_;
        }
    }
}

void ByteMap::apply_by_table(char* p, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(table_[static_cast<unsigned char>(p[i])]);
}

void ByteMap::apply(char* p, std::size_t n) const {
    if (by_table_) {
        apply_by_table(p, n);
        return;
    }
    unsigned char* u = reinterpret_cast<unsigned char*>(p);
    switch (range_) {
        case Range::none: map_block<0>(u, n, from_, to_, exceptions_, table_); break;
        case Range::upper: map_block<1>(u, n, from_, to_, exceptions_, table_); break;
        case Range::lower: map_block<2>(u, n, from_, to_, exceptions_, table_); break;
    }
}

}  // namespace vx
