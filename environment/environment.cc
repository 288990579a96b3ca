// Environment editing: loading, changing and storing back one block per line.
#include "environment/environment.h"

#include "base/bytes.h"
#include "base/search.h"

namespace vx {

namespace {

// Where the strings of a block end, with their terminators: the closing
// empty string starts here (0 in the empty block). None without an end.
std::optional<std::size_t> strings_end(const EnvironmentBlock& block) {
    const std::optional<std::size_t> end = block.end();
    if (!end) return std::nullopt;
    return *end == 0 ? 0 : *end + 1;
}

// The strings and the closing empty string; the empty block keeps its two
// NUL bytes.
std::string closed_block(std::string strings) {
    if (strings.empty()) return std::string(2, '\0');
    strings.push_back('\0');
    return strings;
}

struct Found {
    std::size_t offset;
    std::size_t length;  // without the terminator
};

// The string that begins with name (NAME=) among the first n bytes. A match
// counts only at the start of a string, so MYTEMP= or a value holding
// TEMP= is never taken for TEMP=.
std::optional<Found> find_variable(std::string_view bytes, std::size_t n, std::string_view name) {
    std::size_t start = 0;
    while (start < n) {
        std::size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos || nul > n) nul = n;
        if (bytes.substr(start, nul - start).starts_with(name)) return Found{start, nul - start};
        start = nul + 1;
    }
    return std::nullopt;
}

// Loads the record's block (locked when the step may change it), hands it
// to step and stores it back when its used part changed. The result is the
// step's, or 0 when the block could not be loaded or stored; a step that
// gives 0 leaves the block unchanged.
template <class Step>
int with_block(EnvironmentRecord& record, bool lock, Step step) {
    EnvironmentStore& store = *record.store;
    EnvironmentBlock block;
    if (!store.load(block, lock)) return 0;
    struct Unlock {
        EnvironmentStore* held;
        ~Unlock() {
            if (held) held->unlock();
        }
    } unlock{lock ? &store : nullptr};
    // Only a step that may change the block needs its old text to compare.
    const std::string before = lock ? std::string(block.used_part()) : std::string();
    const int result = step(block);
    if (result == 0) record.out_of_space = true;
    if (result != 0 && lock && block.used_part() != before && !store.store(block)) return 0;
    return result;
}

// Sets or deletes (empty value) the variable of text, whose first "=" ends
// at e and whose name is upper-cased already. A variable set anew moves to
// the end of the block.
int set_variable(EnvironmentBlock& block, std::string_view text, std::size_t e) {
    const std::optional<std::size_t> n = strings_end(block);
    if (!n) return 0;
    const std::optional<Found> found = find_variable(block.bytes, *n, text.substr(0, e));
    const bool deletion = text.size() == e;
    if (deletion && !found) return -1;
    // The block as it will be, exactly: the strings less the old one, the
    // new one with its terminator, and the closing empty string.
    const std::size_t old_size = found ? found->length + 1 : 0;
    if (!deletion && *n - old_size + text.size() + 2 > block.capacity) return 0;
    std::string strings = block.bytes.substr(0, *n);
    if (found) strings.erase(found->offset, old_size);
    if (!deletion) {
        strings.append(text);
        strings.push_back('\0');
    }
    block.bytes = closed_block(std::move(strings));
    return 1;
}

}  // namespace

std::optional<std::size_t> EnvironmentBlock::end() const {
    const std::size_t at = bytes.find(std::string_view("\0\0", 2));
    if (at == std::string::npos) return std::nullopt;
    return at;
}

std::string_view EnvironmentBlock::used_part() const {
    const std::optional<std::size_t> at = end();
    return std::string_view(bytes).substr(0, at ? *at + 2 : bytes.size());
}

EnvironmentBlock make_environment_block(std::string_view content, std::size_t capacity) {
    EnvironmentBlock block;
    block.capacity = capacity;
    block.bytes.assign(content.substr(0, capacity));
    for (int i = 0; i < 2 && block.bytes.size() < capacity; ++i) block.bytes.push_back('\0');
    return block;
}

int show_or_clear_environment(platform::Stream& out, EnvironmentRecord& record, bool clear) {
    if (clear) {
        return with_block(record, true, [](EnvironmentBlock& block) {
            block.bytes = closed_block({});
            return 1;
        });
    }
    return with_block(record, false, [&out](EnvironmentBlock& block) {
        // Without an end within the capacity, whatever strings are there.
        const std::size_t n = strings_end(block).value_or(block.bytes.size());
        const std::string_view bytes = std::string_view(block.bytes).substr(0, n);
        std::size_t start = 0;
        while (start < n) {
            std::size_t nul = bytes.find('\0', start);
            if (nul == std::string_view::npos) nul = n;
            if (nul > start) {
                out.write(bytes.substr(start, nul - start));
                out.put('\n');
            }
            start = nul + 1;
        }
        return 1;
    });
}

int edit_environment(platform::Stream& out, EnvironmentRecord* record, std::string_view line, bool check) {
    line = line.substr(0, line.find('\0'));

    std::string text(line);
    bool query = false;
    if (line.starts_with('=')) {
        // Without a record there is no block to list or clear.
        if (line == "==") return record && show_or_clear_environment(out, *record, true) == 1 ? -1 : 0;
        if (line == "=") return record && show_or_clear_environment(out, *record, false) == 1 ? -1 : 0;
        // =NAME and =NAME=X both ask for NAME=.
        const std::string_view rest = line.substr(1);
        text.assign(rest.substr(0, rest.find('=')));
        text.push_back('=');
        query = true;
    }
    const std::size_t e = find_end(text, "=", false);
    if (e <= 1) return -1;  // empty, no "=", or no name before it
    if (check && text.find('=', e) != std::string::npos) return -1;
    // Only a line that would change or show the block needs one: a line
    // without "=" or one the check refuses changes nothing, block or none.
    if (!record) return 0;
    case_fold(text.data(), e, true);

    if (query) {
        return with_block(*record, false, [&](EnvironmentBlock& block) {
            const std::optional<std::size_t> n = strings_end(block);
            if (!n) return 0;
            if (const std::optional<Found> found = find_variable(block.bytes, *n, text)) {
                out.write(std::string_view(block.bytes).substr(found->offset + e, found->length - e));
            }
            return -1;
        });
    }
    return with_block(*record, true, [&](EnvironmentBlock& block) { return set_variable(block, text, e); });
}

}  // namespace vx
