// The multi-string search, by each of its methods, against a search of each
// string on its own: the first occurrence of a string is the one of it that
// ends first, so the earliest of those ends is where the first occurrence
// of any ends. What the search finds must be an occurrence, none may end
// at or before its start, and it finds none only where there is none.
//
// The input's parts: the switches (the first byte's low bit is the case
// fold), the strings one to a line, and the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "options/bytes.h"
#include "options/multi_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = vx::fuzz::parts(data, size, 3);
    const bool fold = !p[0].empty() && (p[0][0] & 1) != 0;
    std::vector<std::string> strings = vx::fuzz::lines(p[1], 64);
    strings.erase(std::remove(strings.begin(), strings.end(), std::string()), strings.end());
    const std::string& text = p[2];
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    if (!vx::MultiSearch::accepts(views, fold)) return 0;

    // The definition, on folded copies when case is ignored.
    auto folded = [fold](std::string s) {
        if (fold) vx::case_fold(s, true);
        return s;
    };
    const std::string plain_text = folded(text);
    std::vector<std::string> plain_strings;
    for (const std::string& s : strings) plain_strings.push_back(folded(s));
    std::size_t first_end = std::string::npos;
    for (const std::string& s : plain_strings) {
        const std::size_t at = plain_text.find(s);
        if (at != std::string::npos) first_end = std::min(first_end, at + s.size());
    }

    for (vx::MultiSearch::Method method : {vx::MultiSearch::Method::automaton, vx::MultiSearch::Method::filter}) {
        const vx::MultiSearch search(views, fold, method);
        const char* hit = search.find(text.data(), text.size());
        if (first_end == std::string::npos) {
            if (hit) vx::fuzz::finding("an occurrence where there is none");
            continue;
        }
        if (!hit) vx::fuzz::finding("no occurrence found");
        const std::size_t at = static_cast<std::size_t>(hit - text.data());
        const bool occurs = std::any_of(plain_strings.begin(), plain_strings.end(), [&](const std::string& s) {
            return plain_text.compare(at, s.size(), s) == 0 && at + s.size() <= plain_text.size();
        });
        if (!occurs) vx::fuzz::finding("what was found is no occurrence");
        if (first_end <= at) vx::fuzz::finding("an occurrence ends before the one found");
    }
    return 0;
}
