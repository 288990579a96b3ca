// Byte maps: a change of every byte to one byte, built from single-byte
// replacements, tabs to blanks and case folding, and applied to whole
// blocks with a branch-free loop the compiler turns into vector code.
#pragma once

#include <cstddef>

namespace vx {

class ByteMap {
public:
    // The identity.
    ByteMap();

    // Each step changes what the map gives, as if it ran after the steps
    // before: a byte that came out as from now comes out as to.
    void then_replace(char from, char to);
    // Both cases of from (a-z equal A-Z) come out as to.
    void then_replace_folded(char from, char to);
    void then_tabs_to_blanks();
    // a-z become A-Z (upper) or A-Z become a-z.
    void then_fold(bool upper);

    // The byte c maps to.
    char operator()(char c) const { return static_cast<char>(table_[static_cast<unsigned char>(c)]); }

    // Maps n bytes in place.
    void apply(char* p, std::size_t n) const;

    // The bytes through the table, one at a time: the simple form the
    // vector loop must agree with.
    void apply_by_table(char* p, std::size_t n) const;

private:
    void compile();

    // The most bytes the vector form handles apart from its case range.
    static constexpr int kMaxExceptions = 8;

    unsigned char table_[256];
    // The vector form: a case range (none, a-z down by 32, A-Z up by 32)
    // and the bytes where the table differs from that range's result.
    // With more exceptions than room, the table loop is used.
    enum class Range : unsigned char { none, upper, lower } range_ = Range::none;
    int exceptions_ = 0;
    bool by_table_ = false;
    unsigned char from_[kMaxExceptions] = {};
    unsigned char to_[kMaxExceptions] = {};
};

}  // namespace vx
