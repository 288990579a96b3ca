// Shorthand file names and path lists.
#include "options/shorthand.h"

#include "base/bytes.h"

namespace vx {

// Turns option texts that begin with "//" into stored items or path lists, changing the caller's
// list in place. Both passes test the same prefix, so numbers must be resolved before lists are
// expanded: expanding first would turn "//2" into a plain "2".
List split_list(std::string_view text, char sep, char key) {
    List out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t q = text.find(sep, p);
        std::size_t end = q == std::string_view::npos ? text.size() : q;
        out.push_back(make_node(text.substr(p, end - p), key));
        if (q == std::string_view::npos) break;
        p = q + 1;
    }
    return out;
}

bool resolve_shorthand(List& options, const List& shorthand) {
    bool replaced = false;
    if (shorthand.empty()) return false;
    for (ListNode& node : options) {
        if (!node.has_text || node.text.size() < 2 || node.text[0] != '/' || node.text[1] != '/') continue;
        const std::int16_t k = read_number16(std::string_view(node.text).substr(2));
        // Out-of-range numbers leave the text as it is; with three items, "//3" steps k - 1 = 2
        // nodes from the start.
        if (k < 1 || static_cast<std::size_t>(k) > shorthand.size()) continue;
        auto item = std::next(shorthand.begin(), k - 1);
        if (!item->has_text) continue;
        node.text = item->text;
        replaced = true;
    }
    return replaced;
}

bool expand_path_lists(List& list, char sep) {
    bool replaced = false;
    auto it = list.begin();
    while (it != list.end()) {
        if (it->text.size() < 2 || it->text[0] != '/' || it->text[1] != '/') {
            ++it;
            continue;
        }
        List items = split_list(std::string_view(it->text).substr(2), sep, it->key);
        auto next = std::next(it);
        // The items go in before next, where the old node stood, and the scan resumes at next, so
        // an item that itself begins with "//" is not expanded again. A bare "//" yields no items
        // and its node simply disappears.
        list.splice(next, items);
        list.erase(it);
        it = next;
        replaced = true;
    }
    return replaced;
}

}  // namespace vx
