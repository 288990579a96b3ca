// Search and replace on one line: the scan with its word modes, the work
// buffer it builds results in, and the walk over the pair lists.
#include "text/replace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "base/bytes.h"
#include "base/memory.h"
#include "base/search.h"
#include "platform/process.h"

namespace vx {

namespace {

// The work buffer: one for the whole process, reused by every scan and not
// counted in alloc_level. It starts at 10240 bytes and grows to the larger
// of the line and its result. Lines are at most 64 KiB, so growth beyond a
// MiB comes only from replacements that lengthen a line many times; after
// such a line it goes back to its first size, so that one huge result does
// not keep its memory for the rest of the process.
constexpr std::size_t base_capacity = 10240 + 2;
constexpr std::size_t keep_capacity = std::size_t{1} << 20;
constexpr std::size_t largest_request = static_cast<std::size_t>(PTRDIFF_MAX);

// A new block of bytes keeping the first used bytes; false when the size
// is past what can be asked for at all. Memory that the system cannot give
// is exhausted memory, like any other allocation that fails.
bool resize_buffer(ReplaceBuffer& b, std::size_t bytes, std::size_t used) {
    if (bytes > largest_request) return false;
    std::unique_ptr<char[]> fresh;
    try {
        fresh = std::make_unique_for_overwrite<char[]>(bytes);
    } catch (const std::bad_alloc&) {
        exit_lack_of_memory();
    }
    if (used > 0) std::memcpy(fresh.get(), b.data.get(), used);
    b.data = std::move(fresh);
    b.capacity = bytes;
    return true;
}

// Makes room for a line of length bytes before its scan.
[[gnu::always_inline]] inline void prepare_buffer(ReplaceBuffer& b, std::size_t length) {
    const std::size_t needed = length < largest_request ? length + 1 : largest_request + 1;
    const std::size_t want = std::max(needed, base_capacity);
    if (b.capacity >= want && !(b.capacity > keep_capacity && want <= keep_capacity)) return;
    if (!resize_buffer(b, want, 0)) {
        platform::exit_with_message("\nMemory error: line too long for replacement.", 1);
    }
}

// Appends bytes to the output in the buffer, growing it when a replacement
// makes the result longer than the buffer.
void append_output(ReplaceBuffer& b, std::size_t& out, const char* bytes, std::size_t n) {
    if (n > b.capacity - out) {
        const std::size_t needed = out + n;
        const std::size_t doubled = b.capacity <= largest_request / 2 ? b.capacity * 2 : largest_request;
        if (needed < out || !resize_buffer(b, std::max(needed, doubled), out)) {
            platform::exit_with_message("Fail to replace: line too long!", 1);
        }
    }
    if (n > 0) std::memcpy(b.data.get() + out, bytes, n);
    out += n;
}

bool same_bytes(const char* a, std::string_view b, bool fold) {
    if (!fold) return std::memcmp(a, b.data(), b.size()) == 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (fold_upper(a[i]) != fold_upper(b[i])) return false;
    }
    return true;
}

// The length of the line's start that equals search letter by letter with
// case ignored (fold_of), or none.
std::optional<std::size_t> folded_start(std::string_view line, std::string_view search) {
    const char* const line_end = line.data() + line.size();
    const char* const search_end = search.data() + search.size();
    const char* q = line.data();
    for (const char* p = search.data(); p < search_end;) {
        if (q == line_end) return std::nullopt;
        std::size_t lp = 0, lq = 0;
        if (fold_of_letter(p, search_end, lp) != fold_of_letter(q, line_end, lq)) return std::nullopt;
        p += lp;
        q += lq;
    }
    return static_cast<std::size_t>(q - line.data());
}

// Whether the match at bytes start to end - 1 of the line stands as a
// word under the word mode, by the byte before it and the byte after it;
// the line's start and end bound a word. A line feed after the match ends
// a word of mode 3, one before it does not start one.
bool bounded_as_word(std::string_view line, std::size_t start, std::size_t end, int word_mode) {
    if (word_mode == word_any) return true;
    const bool at_start = start == 0, at_end = end >= line.size();
    const char before = at_start ? 0 : line[start - 1], after = at_end ? 0 : line[end];
    switch (word_mode) {
    case word_letters:
        return (at_start || !is_letter(before)) && (at_end || !is_letter(after));
    case word_ident:
        return (at_start || (!is_letter(before) && before != '_')) && (at_end || (!is_letter(after) && after != '_'));
    case word_blanks:
        return (at_start || is_blank(before)) && (at_end || is_blank(after) || after == '\n');
    default:
        return true;
    }
}

// The replace_all scan. Candidates are found with the substring search; a
// candidate the word mode refuses hides nothing, since the search goes on
// one byte after its start. Bytes are copied to the output only once a
// match is found, so a line without a match costs one search. The number
// of matches; with some, the result is in the work buffer, out bytes long.
// The finder is the byte search, whose match is as long as the string, or
// the search that ignores the case of UTF-8 letters, whose match is as
// long as the text it matched and at least a byte a letter.
template <class Finder>
std::size_t scan_replace(std::string_view line, std::string_view search, const Finder& finder,
                         std::string_view replacement, int word_mode, ReplaceBuffer& b, std::size_t& out) {
    constexpr bool bytes = std::is_same_v<Finder, SubstringSearch>;
    out = 0;
    std::size_t n = 0;
    if constexpr (bytes) n = search.size();
    else n = finder.keys().size();
    const std::size_t length = line.size();
    if (length == 0 || n == 0) return 0;
    prepare_buffer(b, length);
    std::size_t matches = 0;
    std::size_t copied = 0;  // line bytes before this are in the output
    std::size_t p = 0;       // where the search goes on
    while (p + n <= length) {
        const char* hit = nullptr;
        if constexpr (bytes) {
            hit = finder.find(line.data() + p, length - p);
        } else {
            const Found f = finder.find(line.data() + p, length - p);
            hit = f.at;
            n = f.length;
        }
        if (!hit) break;
        const std::size_t s = static_cast<std::size_t>(hit - line.data());
        if (!bounded_as_word(line, s, s + n, word_mode)) {
            p = s + 1;
            continue;
        }
        append_output(b, out, line.data() + copied, s - copied);
        append_output(b, out, replacement.data(), replacement.size());
        ++matches;
        copied = p = s + n;
    }
    if (matches > 0) append_output(b, out, line.data() + copied, length - copied);
    return matches;
}

// The length of the match at the line's start, when the word mode allows
// its end there; by_letters compares the letters ignoring their case.
std::optional<std::size_t> at_start_matches(std::string_view line, std::string_view search, bool fold, int word_mode,
                                            bool by_letters) {
    std::optional<std::size_t> length;
    if (by_letters) {
        length = folded_start(line, search);
    } else if (line.size() >= search.size() && same_bytes(line.data(), search, fold)) {
        length = search.size();
    }
    if (!length || !bounded_as_word(line, 0, *length, word_mode)) return std::nullopt;
    return length;
}

// One pair on the line in place; true when it replaced. Before the line is
// first changed it is saved in original when save is set. finder is the
// search prepared for the pair, or null to prepare it here for the
// letters; a finder knows its letters itself.
inline bool replace_pair_in_place(Text& line, std::string_view search, const LetterSearch* finder,
                                  std::string_view replacement, bool fold, int word_mode, bool at_start, bool save,
                                  TextScratch& scratch, Letters letters);

// replace_pair_in_place with the search prepared here, for a pair
// without one: out of line, so that the common way keeps a small frame.
[[gnu::noinline]] bool replace_pair_with_own_search(Text& line, std::string_view search, std::string_view replacement,
                                                    bool fold, int word_mode, bool save, TextScratch& scratch,
                                                    Letters letters) {
    const LetterSearch own(search, fold, letters);
    return replace_pair_in_place(line, search, &own, replacement, fold, word_mode, false, save, scratch, letters);
}

[[gnu::always_inline]] inline bool replace_pair_in_place(Text& line, std::string_view search,
                                                         const LetterSearch* finder, std::string_view replacement,
                                                         bool fold, int word_mode, bool at_start, bool save,
                                                         TextScratch& scratch, Letters letters) {
    if (at_start) {
        const bool by_letters = finder ? finder->folded() != nullptr : fold && letters == Letters::utf8;
        const std::optional<std::size_t> length = at_start_matches(line, search, fold, word_mode, by_letters);
        if (!length) return false;
        if (save) scratch.original.assign(line.data(), line.size());
        line.replace(0, *length, replacement.data(), replacement.size());
        return true;
    }
    if (!finder) return replace_pair_with_own_search(line, search, replacement, fold, word_mode, save, scratch, letters);
    std::size_t out = 0;
    // The loop is chosen once for the pair: the byte search's, or the
    // one that ignores the case of UTF-8 letters.
    const FoldedSearch* folded = finder->folded();
    const std::size_t matches =
        folded ? scan_replace(line, search, *folded, replacement, word_mode, scratch.replace, out)
               : scan_replace(line, search, finder->bytes(), replacement, word_mode, scratch.replace, out);
    if (matches == 0) return false;
    if (save) scratch.original.assign(line.data(), line.size());
    line.assign(scratch.replace.data.get(), out);
    return true;
}

}  // namespace

Text replace_all(std::string_view line, std::string_view search, std::string_view replacement, bool fold,
                 int word_mode, TextScratch& scratch, Letters letters) {
    Text result = to_text(line);
    replace_pair_in_place(result, search, nullptr, replacement, fold, word_mode, false, false, scratch, letters);
    return result;
}

Text replace_at_start(std::string_view line, std::string_view search, std::string_view replacement, bool fold,
                      int word_mode, Letters letters) {
    const std::optional<std::size_t> length =
        at_start_matches(line, search, fold, word_mode, fold && letters == Letters::utf8);
    if (!length) return to_text(line);
    Text result;
    result.reserve(replacement.size() + line.size() - *length);
    result.append(replacement.data(), replacement.size());
    result.append(line.data() + *length, line.size() - *length);
    return result;
}

namespace {

[[gnu::always_inline]] inline bool apply_pairs_in_place(Text& line, const List& search, const List& replacement,
                                                        bool fold, int word_mode, const List* at_start,
                                                        TextScratch& scratch, const LetterSearch* finders,
                                                        Letters letters) {
    // The line as it came is kept in scratch.original only once some pair
    // has replaced, so that a replacement giving back the same text is not
    // taken as a change.
    bool replaced = false;
    auto s = search.begin();
    auto r = replacement.begin();
    List::const_iterator a, a_end;
    if (at_start) {
        a = at_start->begin();
        a_end = at_start->end();
    }
    for (; s != search.end() && r != replacement.end(); ++s, ++r) {
        bool start_only = false;
        if (at_start && a != a_end) {
            start_only = a->value != 0;
            ++a;
        }
        if (replace_pair_in_place(line, s->text, finders, r->text, fold, word_mode, start_only, !replaced, scratch,
                                  letters)) {
            replaced = true;
        }
        if (finders) ++finders;
    }
    return replaced && std::string_view(line) != std::string_view(scratch.original);
}

}  // namespace

Text apply_replacements(std::string_view line, const List& search, const List& replacement, bool fold,
                        int word_mode, const List* at_start, TextScratch& scratch, Letters letters) {
    Text current = to_text(line);
    apply_pairs_in_place(current, search, replacement, fold, word_mode, at_start, scratch, nullptr, letters);
    return current;
}

bool apply_replacements_in_place(Text& line, const List& search, const List& replacement, bool fold,
                                 int word_mode, const List* at_start, TextScratch& scratch,
                                 const LetterSearch* finders) {
    return apply_pairs_in_place(line, search, replacement, fold, word_mode, at_start, scratch, finders,
                                Letters::bytes);
}

void reserve_replace_buffer(ReplaceBuffer& b, std::size_t bytes) {
    if (b.capacity >= bytes) return;
    if (!resize_buffer(b, bytes, 0)) {
        platform::exit_with_message("\nMemory error: line too long for replacement.", 1);
    }
}

}  // namespace vx
