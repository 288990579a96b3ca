// The operations on UTF-8 letters with random bytes: the search that
// ignores case against its letter-by-letter definition, the case change
// over blocks against the same change line by line, and valid UTF-8 out of
// every operation for valid UTF-8 in (case, folding, reversal, letter
// gaps, -A). The input is a pattern, a text and control bytes, cut at the
// fuzz targets' cut line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "options/bytes.h"
#include "options/utf8.h"
#include "options/utf8_search.h"
#include "text/utf8_lines.h"

namespace {

using namespace vx;

bool valid_utf8(std::string_view s) {
    const char* const end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        const Letter l = decode_letter(p, end);
        if (!is_valid_code(l.code)) return false;
        p += l.length;
    }
    return true;
}

// The first letter boundary from which the letters equal the pattern's by
// fold_of, and the length matched.
Found definition(std::string_view text, std::string_view pattern) {
    const char* const end = text.data() + text.size();
    const char* const pattern_end = pattern.data() + pattern.size();
    if (pattern.empty()) return {};
    for (const char* s = text.data(); s < end; s += letter_length(s, end)) {
        const char* q = s;
        const char* p = pattern.data();
        for (;;) {
            if (p == pattern_end) return {s, static_cast<std::size_t>(q - s)};
            if (q == end) break;
            std::size_t lq = 0, lp = 0;
            if (fold_of_letter(q, end, lq) != fold_of_letter(p, pattern_end, lp)) break;
            q += lq;
            p += lp;
        }
    }
    return {};
}

void check_valid(std::string_view what, std::string_view s) {
    if (!valid_utf8(s)) fuzz::finding(std::string(what) + " wrote invalid UTF-8 for valid input");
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
    const Found want = definition(text, pattern);
    if (got.at != want.at || (got && got.length != want.length)) fuzz::finding("the folded search differs from its definition");

    // The case change over blocks of the control's sizes, against line by
    // line with lines cut at the width.
    const std::size_t width = 1 + control_byte(0) % 32;
    const bool upper = control_byte(1) % 2 == 0;
    std::string lines;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        while (i + n < text.size() && n < width && text[i + n] != '\n') ++n;
        if (i + n < text.size() && n < width) ++n;
        std::string line = text.substr(i, n);
        std::string buffer;
        change_case(line, CaseMapper(upper), buffer);
        lines += line;
        i += n;
    }
    LetterCaseBlocks blocks(upper, width);
    std::string blockwise;
    for (std::size_t i = 0, k = 2; i < text.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(text.size() - i, 1 + control_byte(k) % 64);
        std::string chunk = text.substr(i, n);
        case_fold(chunk, upper);
        blocks.change(std::span<char>(chunk.data(), chunk.size()), [&blockwise](std::string_view s) { blockwise += s; });
        i += n;
    }
    blocks.finish([&blockwise](std::string_view s) { blockwise += s; });
    if (blockwise != lines) fuzz::finding("the case change over blocks differs from line by line");

    if (!valid_utf8(text)) return 0;
    check_valid("the case change", lines);
    std::string folded(2 * text.size(), '\0');
    folded.resize(fold_letters(text.data(), text.size(), folded.data()));
    check_valid("folding", folded);
    Text reversed = to_text(text);
    reverse_letters(reversed);
    check_valid("reversal", reversed);
    Text cut = to_text(text);
    List gaps;
    const int first = static_cast<int>(control_byte(3) % 16), last = static_cast<int>(control_byte(4) % 24) - 4;
    gaps.push_back(make_node("", 'l', static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(last)) << 16) |
                                                                static_cast<std::uint16_t>(first))));
    TextScratch scratch;
    remove_letter_gaps(cut, gaps, scratch);
    check_valid("the letter gaps", cut);
    if (valid_utf8(pattern)) {
        Text affixed = to_text(text);
        affix_each_letter(affixed, pattern, scratch);
        check_valid("-A", affixed);
    }
    return 0;
}
