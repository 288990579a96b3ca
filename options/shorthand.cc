// Shorthand file names, path lists and the descent prefix test.
#include "options/shorthand.h"

#include <cstring>

namespace vx {

List shorthand_files;
std::optional<std::string> temp_dir;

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
        list.splice(next, items);
        list.erase(it);
        it = next;
        replaced = true;
    }
    return replaced;
}

bool mask_prefix_ok(const char* name, const List& masks) {
    if (masks.empty()) return true;
    if (!name) return false;
    const std::size_t name_len = std::strlen(name);
    for (const ListNode& mask : masks) {
        if (!mask.has_text) continue;
        std::string_view m = mask.text;
        const std::size_t star = m.find('*');
        const std::string_view fixed = star == std::string_view::npos ? m : m.substr(0, star);
        if (star == std::string_view::npos && name_len > m.size()) return false;
        const std::size_t n = name_len < fixed.size() ? name_len : fixed.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (name[i] != fixed[i] && fixed[i] != '?') return false;
        }
    }
    return true;
}

}  // namespace vx
