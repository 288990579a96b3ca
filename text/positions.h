// Cutting a line by position: letter and word gaps, the piece between
// delimiters, and the comparison of two lines on chosen words.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "base/utf8.h"
#include "text/scratch.h"

namespace vx {

// Index just past the text: the start of the run of line feeds that ends
// the line, which the letter and word operations never touch.
std::size_t text_end(std::string_view line);

// Removes the letter positions of the gap list (range nodes numbered from
// 0, a last of -1 running to the end); the line feeds at the end of the
// line are never removed. The number of bytes removed.
std::size_t remove_gaps(Text& line, const List& gaps, TextScratch& scratch);
// The same with letters that are not bytes: letter_starts holds the byte
// offsets of the text's first letters, as many as the gaps name, and a
// position past them is the text's end.
std::size_t remove_gaps_at_letters(Text& line, const List& gaps, TextScratch& scratch,
                                   const std::vector<std::size_t>& letter_starts);

// Removes the words of the gap list (range nodes of word numbers from 0);
// words are runs of bytes other than blank and tab. The blanks before a
// removed stretch stay, and so do those after it unless it runs to the end
// of the text. The number of bytes removed.
std::size_t remove_word_gaps(Text& line, const List& gaps, TextScratch& scratch);

// A piece of a line: its first byte and its length.
struct Piece {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The piece between the left and the right delimiter (an empty delimiter
// is the line's start or end); fold makes a-z equal A-Z, or with
// Letters::utf8 ignores the case of UTF-8 letters (a delimiter found is as
// long as the text it matched). from_last takes the last occurrence of
// each delimiter, keep widens the piece to hold the delimiters. None when
// a non-empty delimiter is not found.
std::optional<Piece> find_between(std::string_view line, std::string_view left, std::string_view right, bool fold,
                                  bool from_last, bool keep, Letters letters = Letters::bytes);
std::optional<Text> cut_between(std::string_view line, std::string_view left, std::string_view right, bool fold,
                                bool from_last, bool keep);

// The first piece that a pair of the two lists yields, walked in step; a
// list that has ended supplies empty strings, and a pair of two empty
// strings yields the whole line. None when no pair yields a piece.
std::optional<Piece> find_between_pairs(std::string_view line, const List& lefts, const List& rights, bool fold,
                                        bool from_last, bool keep, Letters letters = Letters::bytes);
std::optional<Text> cut_between_pairs(std::string_view line, const List& lefts, const List& rights, bool fold,
                                      bool from_last, bool keep);

// Compares lines a and b from word first on, up to the end of word last
// (words from 1, separated by blank, tab and line feed): 0 when they agree
// there byte for byte, whatever separator or line end follows word last;
// else 1 (b's byte smaller) or -1. An absent line sorts first.
int compare_from_word(std::optional<std::string_view> a, std::optional<std::string_view> b, int first, int last);

// Whether the current line repeats the previous one on the words that the
// negative values of the -y list name: 0 when it does, else not 0. An
// empty list gives 1.
int same_words(const List& words, std::optional<std::string_view> previous, std::optional<std::string_view> current);

}  // namespace vx
