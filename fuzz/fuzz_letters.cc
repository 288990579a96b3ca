// The operations on UTF-8 letters with random bytes: the search that
// ignores case against its letter-by-letter definition, the case change
// over blocks against the same change line by line (sixty-four bytes at a
// time, sixteen at a time and letter by letter), and valid UTF-8 out of
// every operation for valid UTF-8 in (case, folding, reversal, letter
// gaps, -A). The input is a pattern, a text and control bytes, cut at the
// fuzz targets' cut line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/utf8.h"
#include "base/utf8_search.h"
#include "fuzz_common.h"
#include "letter_definitions.h"
#include "text/utf8_lines.h"

namespace {

using namespace vx;

void check_valid(std::string_view what, std::string_view s) {
    if (!fake::valid_utf8(s)) fuzz::finding(std::string(what) + " wrote invalid UTF-8 for valid input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz::parts(data, size, 3);
    const std::string& pattern = p[0];
    const std::string& text = p[1];
    const std::string& control = p[2];
    auto control_byte = [&](std::size_t i) { return i < control.size() ? static_cast<unsigned char>(control[i]) : 0u; };

    const FoldedSearch search(pattern);
    const Found got = search.find(text.data(), text.size());
    const Found want = fake::folded_find_definition(text, pattern);
    if (got.at != want.at || (got && got.length != want.length)) fuzz::finding("the folded search differs from its definition");

    // The case change over blocks of the control's sizes, against line by
    // line with lines cut at the width; the ASCII letters changed first, as
    // a byte map does, or by the blocks' own pass.
    const std::size_t width = 1 + control_byte(0) % 32 + (control_byte(1) & 4 ? 200 : 0);
    const bool upper = control_byte(1) % 2 == 0;
    const bool ascii_too = (control_byte(1) & 2) != 0;
    const std::string lines = fake::case_line_by_line(text, width, upper);
    LetterCaseBlocks blocks(upper, width, ascii_too);
    std::string blockwise;
    for (std::size_t i = 0, k = 2; i < text.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(text.size() - i, 1 + control_byte(k) % 64 + (control_byte(1) & 4 ? 192 : 0));
        std::string chunk = text.substr(i, n);
        if (!ascii_too) case_fold(chunk, upper);
        blocks.change(std::span<char>(chunk.data(), chunk.size()), [&blockwise](std::string_view s) { blockwise += s; });
        i += n;
    }
    blocks.finish([&blockwise](std::string_view s) { blockwise += s; });
    if (blockwise != lines) fuzz::finding("the case change over blocks differs from line by line");
    if (fake::case_line_by_line(text, width, upper, fake::CaseWay::narrow) != lines) {
        fuzz::finding("the case change sixteen bytes at a time differs from sixty-four");
    }
    if (fake::case_line_by_line(text, width, upper, fake::CaseWay::definition) != lines) {
        fuzz::finding("the case change differs from its definition");
    }

    if (!fake::valid_utf8(text)) return 0;
    check_valid("the case change", lines);
    std::string folded(2 * text.size(), '\0');
    folded.resize(fold_letters(text.data(), text.size(), folded.data()));
    check_valid("folding", folded);
    TextScratch scratch;
    Text reversed = to_text(text);
    reverse_letters(reversed, scratch.letters);
    check_valid("reversal", reversed);
    // Its letters are the text's in reverse order (a last line feed stays).
    std::string backwards;
    const std::size_t body = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
    for (const char *at = text.data(), *body_end = at + body; at < body_end;) {
        const std::size_t length = letter_length(at, body_end);
        backwards.insert(0, at, length);
        at += length;
    }
    if (std::string_view(reversed) != backwards + text.substr(body)) {
        fuzz::finding("reversal: not the letters in reverse order");
    }
    Text cut = to_text(text);
    List gaps;
    const int first = static_cast<int>(control_byte(3) % 16), last = static_cast<int>(control_byte(4) % 24) - 4;
    gaps.push_back(make_node("", 'l', static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(last)) << 16) |
                                                                static_cast<std::uint16_t>(first))));
    remove_letter_gaps(cut, gaps, letter_gaps_reach(gaps), scratch);
    check_valid("the letter gaps", cut);
    if (fake::valid_utf8(pattern)) {
        Text affixed = to_text(text);
        affix_each_letter(affixed, pattern, scratch);
        check_valid("-A", affixed);
    }
    return 0;
}
