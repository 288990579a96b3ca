// The multi-string search, by each of its methods, against a search of each
// string on its own: the first occurrence of a string is the one of it that
// ends first, so the earliest of those ends is where the first occurrence
// of any ends. What the search finds must be an occurrence, none may end
// at or before its start, and it finds none only where there is none.
//
// With the first byte's second bit the strings ignore the case of UTF-8
// letters, and the search that compares letters is held to the
// letter-by-letter definition of each string in the same way.
//
// The input's parts: the switches (the first byte's low bit is the case
// fold), the strings one to a line, and the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/multi_search.h"
#include "base/utf8_multi_search.h"
#include "fuzz_common.h"
#include "letter_definitions.h"

namespace {

// The UTF-8 form: what each of the search's ways finds is the start of an
// occurrence, at a letter boundary, and none ends at or before it.
void check_letters(const std::vector<std::string>& strings, const std::string& text) {
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    if (!vx::FoldedMultiSearch::accepts(views)) return;
    std::size_t first_end = std::string::npos;
    for (const std::string& s : strings) {
        const vx::Found f = vx::fake::folded_find_definition(text, s);
        if (f) first_end = std::min(first_end, static_cast<std::size_t>(f.at - text.data()) + f.length);
    }
    const vx::FoldedMultiSearch search(views);
    std::vector<const char*> hits = {search.find(text.data(), text.size()),
                                     search.find_letters(text.data(), text.size())};
    if (vx::is_ascii(text)) hits.push_back(search.find_ascii(text.data(), text.size()));
    for (const char* hit : hits) {
        if (first_end == std::string::npos) {
            if (hit) vx::fuzz::finding("an occurrence of letters where there is none");
            continue;
        }
        if (!hit) vx::fuzz::finding("no occurrence of letters found");
        const std::size_t at = static_cast<std::size_t>(hit - text.data());
        const std::string from = text.substr(at);
        const bool occurs = vx::is_letter_boundary(text.data(), hit, text.data() + text.size()) &&
                            std::any_of(strings.begin(), strings.end(), [&](const std::string& s) {
                                return vx::fake::folded_find_definition(from, s).at == from.data();
                            });
        if (!occurs) vx::fuzz::finding("what was found is no occurrence of letters");
        if (first_end <= at) vx::fuzz::finding("an occurrence of letters ends before the one found");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = vx::fuzz::parts(data, size, 3);
    const bool fold = !p[0].empty() && (p[0][0] & 1) != 0;
    std::vector<std::string> strings = vx::fuzz::lines(p[1], 64);
    strings.erase(std::remove(strings.begin(), strings.end(), std::string()), strings.end());
    const std::string& text = p[2];
    if (!p[0].empty() && (p[0][0] & 2) != 0) {
        check_letters(strings, text);
        return 0;
    }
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
