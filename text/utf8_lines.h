// The per-line operations that count letters, in their UTF-8 forms: the
// letter gaps, reversal, case and a text before every letter. A line with
// no byte of 0x80 or above takes the byte operation itself.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "options/list.h"
#include "options/memory.h"
#include "text/scratch.h"

namespace vx {

// remove_gaps with the gap list's positions counted in UTF-8 letters. The
// number of bytes removed.
std::size_t remove_letter_gaps(Text& line, const List& gaps, TextScratch& scratch);

// reverse_line by letters: each letter keeps its bytes in their order.
void reverse_letters(Text& line);

// Each letter in its upper (or lower) case; the line is as long as its
// result. buffer is working room the caller keeps.
template <class S>
void change_case(S& line, bool upper, std::string& buffer);

// affix_each_char by letters; the placeholder is the letter after the byte 255.
int affix_each_letter(Text& line, std::string_view text, TextScratch& scratch);

// A case change by letters over the blocks of a whole input, on top of a
// byte map that changed only ASCII bytes, with the letters just as the
// line path would change them line by line: a letter that a cut at the
// line width parts (its line longer than the width) keeps its bytes. A
// block may end inside a letter: its first bytes wait for the next block.
class LetterCaseBlocks {
public:
    LetterCaseBlocks(bool upper, std::size_t width) : upper_(upper), width_(width == 0 ? 1 : width) {}

    // The next block's bytes as they are to be written: the block itself
    // when it is all ASCII, else a view of this object's buffer, valid
    // until the next call.
    std::string_view change(std::span<char> block);
    // The bytes still waiting at the end of the input.
    std::string_view finish();

private:
    void put_letter(const char* p, std::size_t length, bool whole);
    void advance(const char* p, std::size_t n);

    bool upper_;
    std::size_t width_;
    std::size_t column_ = 0;  // bytes of the current line, as the line reader cuts lines
    char held_[4] = {};       // the first bytes of a letter the last block cut
    std::size_t held_count_ = 0;
    std::string out_;
};

}  // namespace vx
