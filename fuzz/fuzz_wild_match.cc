// wild_match against its recursive definition: ? is one byte, * any run of
// bytes; after a * the rest of the pattern is tried from every start
// position in turn. The definition is memoised on the two offsets, so long
// inputs stay quick.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "text/wild_match.h"

namespace {

class Definition {
public:
    Definition(std::string_view text, std::string_view pattern)
        : text_(text), pattern_(pattern), memo_((text.size() + 1) * (pattern.size() + 1), 0) {}

    bool matches(std::size_t t, std::size_t p) {
        unsigned char& known = memo_[t * (pattern_.size() + 1) + p];
        if (known == 0) known = compute(t, p) ? 2 : 1;
        return known == 2;
    }

private:
    bool compute(std::size_t t, std::size_t p) {
        if (p == pattern_.size()) return t == text_.size();
        if (pattern_[p] != '*') {
            if (t == text_.size()) return false;
            if (text_[t] != pattern_[p] && pattern_[p] != '?') return false;
            return matches(t + 1, p + 1);
        }
        for (std::size_t i = t; i <= text_.size(); ++i) {
            if (matches(i, p + 1)) return true;
        }
        return false;
    }

    std::string_view text_, pattern_;
    std::vector<unsigned char> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // the definition's table grows with the product of the sizes
    const std::vector<std::string> p = vx::fuzz::parts(data, size, 2);
    const std::string& pattern = p[0];
    const std::string& text = p[1];
    if (vx::wild_match(text, pattern) != Definition(text, pattern).matches(0, 0))
        vx::fuzz::finding("wild_match differs from its definition");
    return 0;
}
