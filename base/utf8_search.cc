// The search that ignores case in UTF-8 text: candidates from the forms of
// the pattern's rarest letter (or its longest run of letters without case),
// searched in windows that grow while they hold none, then checked letter
// by letter around the anchor; a linear search over the letters' keys is
// the fallback for patterns that keep failing.
#include "base/utf8_search.h"

#include <cstring>

namespace vx {

namespace {

// The first window is short, so that a candidate near the start costs
// little for every form; an empty one doubles, so that text without
// candidates is still searched in few calls.
constexpr std::size_t kFirstWindow = 64;
constexpr std::size_t kLargestWindow = 64 * 1024;

// After this many candidates that failed, plus one per 16 bytes searched,
// the search goes on with the linear one (as the byte search does).
constexpr std::size_t kCandidateAllowance = 64;

// How good a letter is as the anchor, lower for better: how common its
// first byte is when it is ASCII, a middle rank for other letters (rarer
// than common letters, commoner than digits and marks), plus a cost for
// every further form to search.
unsigned anchor_cost(char32_t key, std::size_t forms) {
    const unsigned rank = key < 0x80 ? byte_rank(static_cast<char>(key)) : 120;
    return rank + 20 * static_cast<unsigned>(forms - 1);
}

}  // namespace

FoldedSearch::FoldedSearch(std::string_view pattern) : pattern_(to_text(pattern)) {
    const char* const begin = pattern_.data();
    const char* const end = begin + pattern_.size();
    // The letters, their keys and their lengths.
    std::vector<std::size_t> starts;
    for (const char* p = begin; p < end;) {
        std::size_t length = 0;
        keys_.push_back(fold_of_letter(p, end, length));
        starts.push_back(static_cast<std::size_t>(p - begin));
        p += length;
    }
    starts.push_back(pattern_.size());
    const std::size_t m = keys_.size();
    if (m == 0) return;

    bool ascii = true;
    for (char32_t k : keys_) ascii = ascii && k < 0x80;
    if (ascii) {
        for (char32_t k : keys_) ascii_.push_back(static_cast<char>(k));
        ascii_search_.emplace(ascii_, true);
    }

    // The anchor: the cheapest single letter, or the longest run of letters
    // without case when that is cheaper.
    unsigned best = ~0u;
    char32_t forms[kMaxCaseClass];
    std::size_t run_from = 0, run_best_from = 0, run_best_length = 0;
    unsigned run_cost = ~0u, run_best_cost = ~0u;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t n = case_class(keys_[i], forms);
        const bool valid = is_valid_code(keys_[i]);
        const unsigned cost = valid ? anchor_cost(keys_[i], n) : 400;
        if (cost < best) {
            best = cost;
            first_ = i;
        }
        if (valid && n == 1) {
            if (i == run_from || cost < run_cost) run_cost = cost;
            const std::size_t length = i + 1 - run_from;
            if (length > run_best_length) {
                run_best_length = length;
                run_best_from = run_from;
                run_best_cost = run_cost;
            }
        } else {
            run_from = i + 1;
            run_cost = ~0u;
        }
    }
    // A run of several letters is as selective as its rarest letter and
    // more so for every further one.
    if (run_best_length >= 2 && run_best_cost - 30 * (run_best_length - 1) < best) {
        first_ = run_best_from;
        last_ = run_best_from + run_best_length;
        form_count_ = 1;
        form_views_[0] = std::string_view(begin + starts[first_], starts[last_] - starts[first_]);
    } else {
        last_ = first_ + 1;
        anchor_invalid_ = !is_valid_code(keys_[first_]);
        form_count_ = case_class(keys_[first_], forms);
        for (std::size_t j = 0; j < form_count_; ++j) {
            form_views_[j] = std::string_view(forms_[j], encode_letter(forms[j], forms_[j]));
        }
    }
    for (std::size_t j = 0; j < form_count_; ++j) form_searches_[j].emplace(form_views_[j], false);
}

Found FoldedSearch::find_ascii(const char* text, std::size_t n) const {
    if (!ascii_search_) return {};
    return {ascii_search_->find(text, n), ascii_.size()};
}

Found FoldedSearch::verify(const char* text, const char* end, const char* at) const {
    if (anchor_invalid_ && !is_letter_boundary(text, at, end)) return {};
    return match_around(text, end, at, first_);
}

// The letters from letter to the end forwards from at, then the letters
// before it backwards.
Found FoldedSearch::match_around(const char* text, const char* end, const char* at, std::size_t letter) const {
    const std::size_t m = keys_.size();
    const char* q = at;
    for (std::size_t i = letter; i < m; ++i) {
        if (q >= end) return {};
        std::size_t length = 0;
        if (fold_of_letter(q, end, length) != keys_[i]) return {};
        q += length;
    }
    const char* s = at;
    for (std::size_t i = letter; i-- > 0;) {
        if (s <= text) return {};
        const char* before = letter_start_before(text, s);
        std::size_t length = 0;
        if (fold_of_letter(before, s, length) != keys_[i]) return {};
        s = before;
    }
    return {s, static_cast<std::size_t>(q - s)};
}

Found FoldedSearch::find_letters(const char* text, std::size_t n) const {
    const std::size_t m = keys_.size();
    if (m == 0 || n == 0) return {};
    const char* const end = text + n;
    // Every letter takes a byte at least: the anchor has first_ letters
    // before it.
    if (n < m) return {};
    const char* from = text + first_;
    std::size_t window = kFirstWindow;
    std::size_t failures = 0;
    while (from < end) {
        const std::size_t left = static_cast<std::size_t>(end - from);
        const std::size_t span = left < window ? left : window;  // candidates start in [from, from + span)
        const char* best = nullptr;
        for (std::size_t j = 0; j < form_count_; ++j) {
            const std::size_t length = form_views_[j].size();
            // The form may run past the window, not past the text.
            const std::size_t reach = span + length - 1 < left ? span + length - 1 : left;
            if (reach < length) continue;
            std::size_t limit = reach;
            if (best) {
                // Only a hit before the best one so far counts.
                const std::size_t to_best = static_cast<std::size_t>(best - from) + length - 1;
                if (to_best < limit) limit = to_best;
            }
            const char* hit = form_searches_[j]->find(from, limit);
            if (hit && hit < from + span && (!best || hit < best)) best = hit;
        }
        if (!best) {
            from += span;
            if (window < kLargestWindow) window *= 2;
            continue;
        }
        if (const Found f = verify(text, end, best)) return f;
        from = best + 1;
        window = kFirstWindow;
        if (++failures > kCandidateAllowance + static_cast<std::size_t>(from - text) / 16) return find_linear(text, end);
    }
    return {};
}

// Knuth, Morris and Pratt over the letters' keys: linear in the text's
// letters whatever the pattern. The starts of the last m letters are kept
// to give a match its first byte.
Found FoldedSearch::find_linear(const char* text, const char* end) const {
    const std::size_t m = keys_.size();
    std::vector<std::size_t> border(m, 0);
    for (std::size_t i = 1, b = 0; i < m; ++i) {
        while (b > 0 && keys_[i] != keys_[b]) b = border[b - 1];
        if (keys_[i] == keys_[b]) ++b;
        border[i] = b;
    }
    std::vector<const char*> starts(m, nullptr);
    std::size_t matched = 0, count = 0;
    for (const char* p = text; p < end;) {
        std::size_t length = 0;
        const char32_t key = fold_of_letter(p, end, length);
        while (matched > 0 && key != keys_[matched]) matched = border[matched - 1];
        if (key == keys_[matched]) ++matched;
        starts[count % m] = p;
        ++count;
        p += length;
        if (matched == m) {
            const char* start = starts[(count - m) % m];
            return {start, static_cast<std::size_t>(p - start)};
        }
    }
    return {};
}

}  // namespace vx
