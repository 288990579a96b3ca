// Comparison modes of -G# and -M#: one pattern against one line, the grip
// list against a line, and the stepping through the -p/-P marker list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "base/search.h"
#include "base/utf8.h"
#include "base/utf8_search.h"
#include "text/scratch.h"

namespace vx {

// The four properties a mode number is read as.
struct ModeTraits {
    bool case_ignored = false;       // 2 to 9, 12 and above
    bool spaces_normalised = false;  // 4 to 9, 14 and above
    bool wildcard = false;           // outside 0 to 9
    bool inside = false;             // 1, 3, 5 to 9, 11, 13, 15 and above
};

bool mode_case_ignored(std::int16_t mode);
bool mode_spaces_normalised(std::int16_t mode);
bool mode_wildcard(std::int16_t mode);
bool mode_inside(std::int16_t mode);
ModeTraits mode_traits(std::int16_t mode);

// The blank normalisation of modes 4 to 9 and 14 and above, in one pass:
// tabs become blanks, runs of blanks become one, leading and trailing
// blanks go while the line feeds at the very end stay. Writes at most
// text.size() bytes to out; the number written.
std::size_t normalise_blanks(std::string_view text, bool fold, char* out);

// 1 when the line matches the pattern under the mode, else 0. With
// Letters::utf8 ? is one UTF-8 letter and case is ignored letter by letter
// (fold_of).
int compare_line(std::string_view pattern, std::string_view line, std::int16_t mode, TextScratch& scratch,
                 Letters letters = Letters::bytes);

// How a mode prepares the two sides in a run's letters.
struct ModeSides {
    ModeTraits traits;
    Letters letters = Letters::bytes;
    // UTF-8 letters, case ignored: in the inside modes without wildcard the
    // search ignores case and the sides keep theirs; in the others both
    // sides are folded letter by letter.
    bool fold_in_search = false;
    bool fold_letters = false;
};
ModeSides mode_sides(std::int16_t mode, Letters letters);

// compare_line with the pattern prepared once (folded, normalised, the
// stars of the inside wildcard modes added) and a line buffer that is
// reused, for a pattern compared with every line of a run.
class PreparedPattern {
public:
    PreparedPattern(std::string_view pattern, std::int16_t mode, Letters letters = Letters::bytes);
    int compare(std::string_view line);

private:
    ModeSides sides_;
    Text pattern_;
    Text line_buffer_;
};

// 1 when the line passes the pattern list: some pattern matches, or with
// all every pattern matches. An empty list or an empty line gives 0.
int grip_match(std::string_view line, const List& patterns, std::int16_t mode, bool all, TextScratch& scratch);

// grip_match prepared once per run: the patterns are prepared once and the
// line is folded or normalised once per call for all patterns.
class GripMatcher {
public:
    GripMatcher(const List& patterns, std::int16_t mode, bool all, Letters letters = Letters::bytes);
    // The searches point into the patterns: a matcher stays where it is made.
    GripMatcher(const GripMatcher&) = delete;
    GripMatcher& operator=(const GripMatcher&) = delete;
    int match(std::string_view line);

private:
    [[gnu::noinline]] int match_letters(std::string_view line);

    ModeSides sides_;
    bool all_;
    std::vector<Text, CountingAllocator<Text>> patterns_;
    std::vector<SubstringSearch, CountingAllocator<SubstringSearch>> searches_;  // one per pattern
    // Instead, when the searches ignore the case of UTF-8 letters.
    std::vector<FoldedSearch, CountingAllocator<FoldedSearch>> folded_;
    Text line_buffer_;
};

// compare_line for the marker looked for: its pattern and search are
// prepared when the marker changes, not for every line it is compared with.
class MarkerMatcher {
public:
    explicit MarkerMatcher(std::int16_t mode, Letters letters = Letters::bytes) : sides_(mode_sides(mode, letters)) {}
    // The search points into the pattern: a matcher stays where it is made.
    MarkerMatcher(const MarkerMatcher&) = delete;
    MarkerMatcher& operator=(const MarkerMatcher&) = delete;
    int match(const ListNode& marker, std::string_view line);

private:
    ModeSides sides_;
    const ListNode* prepared_for_ = nullptr;  // the marker whose pattern is prepared
    Text pattern_;
    std::optional<LetterSearch> search_;
    Text line_buffer_;
};

enum ToggleResult : int {
    toggle_none = 0,         // no boundary
    toggle_other = 1,        // a boundary of a marker of another letter
    toggle_letter = 2,       // a boundary of a marker of the given letter
};

// Steps through the marker list. current is the marker looked for; end
// (the list's end) means none is left. An empty marker flips the state when
// it is reached, except the last marker of the list, which flips nothing.
// A match flips the state and moves current on. wrap, when given, is the
// marker that follows the last one (the list then never ends). The result
// is a ToggleResult.
int toggle_match(std::string_view line, List::const_iterator& current, List::const_iterator end, char letter,
                 bool& state, MarkerMatcher& matcher, std::optional<List::const_iterator> wrap = std::nullopt);

}  // namespace vx
