// The per-line operations that count letters, in their UTF-8 forms: the
// letter gaps, reversal, case and a text before every letter. A line with
// no byte of 0x80 or above takes the byte operation itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "base/utf8.h"
#include "text/positions.h"
#include "text/scratch.h"

namespace vx {

// remove_gaps with the gap list's positions counted in UTF-8 letters. The
// number of bytes removed. reach is letter_gaps_reach of the list, taken
// once for the many lines it cuts: the highest position the gaps name.
std::size_t letter_gaps_reach(const List& gaps);
std::size_t remove_letter_gaps_counted(Text& line, const List& gaps, std::size_t reach, TextScratch& scratch);
// A line whose bytes up to the reach are ASCII takes the byte operation.
std::size_t remove_letter_gaps(Text& line, const List& gaps, std::size_t reach, TextScratch& scratch);

// reverse_line by letters: each letter keeps its bytes in their order.
// scratch is working room the caller keeps. Without wide, never sixty-four
// bytes at a time, as on processors that lack the vectors for it.
void reverse_letters(Text& line, std::string& scratch, bool wide = true);

struct PairPermutations;

// The case change of one direction, prepared once: the letters of two
// bytes find their new form in a table, those of three that may have a
// case in one made at their first use, the others ask the Unicode data.
// The tables are made once for the process, as static objects of their
// functions (whose first use by several threads at once waits for one to
// make them), and only read after: mappers on several threads share them.
class CaseMapper {
public:
    // With wide, sixty-four bytes at a time by the byte permutation where
    // the processor has it; without, sixteen at a time (as where it has
    // none, which tests use to reach that way on any processor).
    explicit CaseMapper(bool upper, bool wide = true);

    bool upper() const { return upper_; }
    char32_t map(char32_t code) const { return upper_ ? upper_of(code) : lower_of(code); }

    // Puts the letters of 0x80 and above from p to end in their case in
    // place while each keeps its length in bytes; ASCII bytes stay as they
    // are. Where it stopped: end, a letter whose case is of another length,
    // or a sequence that end cuts short (is_cut_letter). With ascii_too
    // the ASCII letters before where it stopped are put in their case too.
    char* change_in_place(char* p, char* end, bool ascii_too = false) const;

private:
    bool change_pair(char* p) const;
    bool change_longer(char* p, char* end, char*& next) const;
    bool longer_case(const char* p, const char* end, char* out, std::size_t& length) const;
    char* change_tail(char* p, char* end) const;

    // For each pair of bytes, as the two lie in memory read as one number,
    // the bytes it becomes: a letter of two bytes in its case, any other
    // pair unchanged; kOtherLength for a letter whose case is of another
    // length. Made once for the process, for each direction.
    static constexpr std::uint16_t kOtherLength = 0;
    bool upper_;
    const std::uint16_t* pairs_;
    // The same for the letters of two bytes with the commonest leads, as
    // tables for the byte permutation of AVX-512 VBMI, sixty-four bytes at
    // a time; null where the processor has none.
    const PairPermutations* permutations_ = nullptr;
};

// Whether the bytes from p to end begin a valid sequence that end cuts
// short: some bytes after them would complete it.
bool is_cut_letter(const char* p, const char* end);

// Each letter in the mapper's case; the line is as long as its result.
// buffer is working room the caller keeps.
template <class S>
void change_case(S& line, const CaseMapper& mapper, std::string& buffer);

// affix_each_char by letters; the placeholder is the letter after the byte 255.
int affix_each_letter(Text& line, std::string_view text, TextScratch& scratch);

// A case change by letters over the blocks of a whole input, on top of a
// byte map that changed only ASCII bytes, with the letters just as the
// line path would change them line by line: a letter that a cut at the
// line width parts (its line longer than the width) keeps its bytes. A
// block may end inside a letter: its first bytes wait for the next block.
// With ascii_too there was no byte map, and the ASCII letters are put in
// their case here, in the same pass.
class LetterCaseBlocks {
public:
    using Write = std::function<void(std::string_view)>;

    LetterCaseBlocks(bool upper, std::size_t width, bool ascii_too = false)
        : mapper_(upper), width_(width == 0 ? 1 : width), ascii_too_(ascii_too) {}

    // Changes the next block in place and hands what is to be written, in
    // order, to write: views of the block, and the new bytes of a letter
    // whose length changes or that the last block cut.
    void change(std::span<char> block, const Write& write);
    // Hands the bytes still waiting at the end of the input to write.
    void finish(const Write& write);

private:
    std::size_t column_at(const char* segment, const char* p, std::size_t segment_column) const;

    CaseMapper mapper_;
    std::size_t width_;
    bool ascii_too_;
    std::size_t column_ = 0;   // bytes of the current line, as the line reader cuts lines
    char held_[4] = {};        // the first bytes of a letter the last block cut
    std::size_t held_count_ = 0;
    std::vector<char*> cuts_;  // where the line reader cuts lines in the block
};

}  // namespace vx
