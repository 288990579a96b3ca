// The environment chain: the program's own environment and the VXENV file.
#include "environment/environment_chain.h"

#include <limits>

#include "environment/environment_file.h"

namespace vx {

namespace {

// The program's own environment: it can be read, but whatever a run does
// to it would be lost with the process, so it is never stored.
class OwnEnvironment : public EnvironmentStore {
public:
    explicit OwnEnvironment(EnvironmentBlock block) : block_(std::move(block)) {}
    // The lock flag is ignored, as nothing else shares this block. The caller gets a copy, so a
    // step run by with_block never alters block_.
    bool load(EnvironmentBlock& block, bool) override {
        block = block_;
        return true;
    }
    // An edit that changes the used part of its copy therefore ends as 0 in with_block, without
    // setting out_of_space.
    bool store(const EnvironmentBlock&) override { return false; }
    void unlock() override {}

private:
    EnvironmentBlock block_;
};

// The value of the first entry NAME=value for name; none when there is none.
std::optional<std::string_view> value_of(const std::vector<std::string>& entries, std::string_view name) {
    for (const std::string& entry : entries) {
        const std::string_view e = entry;
        // The size test comes first and keeps e[name.size()] in range. The "=" test stops
        // VXENVSIZE=64 from matching VXENV. The result points into entries.
        if (e.size() > name.size() && e.starts_with(name) && e[name.size()] == '=') return e.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

std::size_t environment_capacity(std::optional<std::string_view> value) {
    if (!value) return kDefaultEnvironmentCapacity;
    std::string_view digits = *value;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    // A lone sign counts as no number too, as do blanks or a suffix: "+", " 64" and "64k" all give
    // the default.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return kDefaultEnvironmentCapacity;
    }
    if (negative) return kSmallestEnvironmentCapacity;
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    std::size_t n = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::size_t>(c - '0');
        // Tested before multiplying, since n * 10 + d would wrap around. With a largest value of
        // 255, n = 25 and d = 5 pass (250 / 10 = 25), while d = 6 stops (249 / 10 = 24).
        if (n > (kLargest - d) / 10) return kLargest;
        n = n * 10 + d;
    }
    return n < kSmallestEnvironmentCapacity ? kSmallestEnvironmentCapacity : n;
}

EnvironmentChain environment_chain(platform::System& system, const std::vector<std::string>& entries) {
    std::string own;
    for (const std::string& entry : entries) {
        own.append(entry);
        own.push_back('\0');
    }
    EnvironmentChain chain;
    // The two extra bytes leave room for the closing NULs: "A=1" gives 4 bytes in own and a
    // capacity of 6, and no entries give the two-NUL empty block. This record must come first,
    // because interpreter_block() takes the last of several.
    chain.records.push_back({std::make_unique<OwnEnvironment>(make_environment_block(own, own.size() + 2))});
    const std::optional<std::string_view> path = value_of(entries, "VXENV");
    if (path && !path->empty()) {
        const std::size_t capacity = environment_capacity(value_of(entries, "VXENVSIZE"));
        chain.records.push_back({file_environment_store(system, std::string(*path), capacity)});
    }
    return chain;
}

std::string_view environment_failure_message(const EnvironmentChain& chain) {
    // Tested first, because back() would otherwise be the program's own environment.
    if (!chain.has_interpreter_block()) return "\nNo environment block: VXENV is not set!\a\n";
    if (!chain.records.back().out_of_space) return {};
    return "\nLack of environment space!\a\n";
}

std::string environment_store_failure(const EnvironmentChain& chain) {
    if (!chain.has_interpreter_block()) return {};
    const std::string_view why = chain.records.back().store->failure();
    if (why.empty()) return {};
    std::string message = "vx: ";
    message += why;
    message += '\n';
    return message;
}

}  // namespace vx
