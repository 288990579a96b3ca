// Output line formatting: the -b/-e texts with line numbers, side texts,
// the -w width with word protection, padding and wrapping, and headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/list.h"
#include "base/utf8.h"
#include "platform/stream.h"

namespace vx {

// Writes each text of the list; with a numbering mode other than 0 a text
// beginning with "#" has the number written in place of the "#".
void write_texts(platform::Stream& out, const List& texts, std::int32_t number, int numbering_mode);

// The texts joined when none of them has a number written into it under
// the numbering mode; none otherwise, and for no texts.
std::optional<std::string> plain_texts(const List* texts, int numbering_mode);

// Removes every line feed at the end; true when there was one.
bool strip_line_feeds(Text& s);

// The text with blanks inserted before its trailing line feeds up to the
// width, in display columns of its letters; true when it padded.
bool write_padded(platform::Stream& out, std::string_view text, std::int16_t width, Letters letters = Letters::bytes);

// How a run's options shape every output line: the texts around it, its
// width and the number a leading "#" of a text stands for.
struct LineLayout {
    List prefixes;                    // -b  written before every output line
    List suffixes;                    // -e  written after every output line
    std::int16_t width = -1;          // -w  wrapping width; -1 none (also whenever -u or -U is given)
    bool protect_words = false;       // -W1 or -W0: wrapping does not cut words
    std::int16_t pad_mode = 0;        // 2 with -W3 (pad, never wrap); else 1 with -W2 or -W0; else 0
    std::int16_t numbering_base = 0;  // -#  sum of all values
    std::int16_t numbering_mode = 0;  // -#  0 not given, 1 given an odd, 2 an even number of times
    Letters letters = Letters::bytes;  // the width counts bytes, or display columns of UTF-8 letters
};

struct LineFormat {
    LineFormat() = default;
    // The format of a layout, decided (decide_kind) and pointing into it.
    explicit LineFormat(const LineLayout& layout);

    const List* prefixes = nullptr;  // -b
    const List* suffixes = nullptr;  // -e
    std::int16_t width = -1;         // -w; 0 or less: no width
    bool protect_words = false;      // -W1 / -W0
    int pad_mode = 0;                // 1: pad and wrap (-W2 / -W0); 2: pad, never wrap (-W3)
    int numbering_mode = 0;          // -# mode
    // The -b texts joined, when none of them shows a number: written with
    // one append.
    std::optional<std::string> prefix_text;
    // Decided once by decide_kind(), for a line without side texts: it
    // goes out as it is, or after prefix_text. write_line takes its short
    // ways from them, so decide_kind() runs once the fields above are set.
    bool as_is = false;
    bool prefix_only = false;
    // A prefix_text of at most 16 bytes, padded to 16 for a fixed-size copy.
    char short_prefix[16] = {};
    std::size_t short_prefix_size = 0;  // 0: none
    void decide_kind() {
        const bool plain = width <= 0 && pad_mode != 2 && !suffixes;
        as_is = plain && !prefixes;
        prefix_only = plain && prefix_text.has_value();
        if (prefix_text && !prefix_text->empty() && prefix_text->size() <= sizeof short_prefix) {
            prefix_text->copy(short_prefix, prefix_text->size());
            short_prefix_size = prefix_text->size();
        }
    }
    // The line as wrapped, kept from line to line so that wrapping
    // allocates only when a line is longer than any before.
    mutable std::string wrapped;
    // The width counts bytes, or with UTF-8 letters display columns (a
    // wide letter takes two, a combining mark none).
    Letters letters = Letters::bytes;
};

// Writes one line with its decorations: the affixes to affix_out, the rest
// to line_out. An empty line writes nothing and gives 0; otherwise the
// number of pieces written. May change the line's trailing bytes.
int write_line(platform::Stream& affix_out, platform::Stream& line_out, std::string_view line, const LineFormat& format,
               std::int32_t number, std::string_view left_text = {}, std::string_view right_text = {});

struct HeaderKind {
    bool colon_lines = false;     // the -: lines: "INPUT [%d]: CMD LINE:"
    bool standard_input = false;  // "INPUT [%d]: STDIN:"
    bool no_stream = false;       // an input that did not open: "NONE [%d]: %s"
};

// One header line. On the console (console set by the caller when the
// stream is standard error) the rest of the screen line is cleared and
// the header ends with a carriage return so the next one overwrites it.
void write_header(platform::Stream& out, const HeaderKind& kind, std::int16_t input_number, std::string_view input_name,
                  bool console, std::optional<std::string_view> output_name);

}  // namespace vx
