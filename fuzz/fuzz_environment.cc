// The environment block editor over a block in memory: random content,
// capacity and edit lines. A stored block always fits its capacity; on a
// block made only by edits, a value that was set is what a query gives back,
// and a name that was deleted gives nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "environment/environment.h"
#include "fuzz_common.h"
#include "platform/stream.h"

namespace {

class MemoryStore final : public vx::EnvironmentStore {
public:
    MemoryStore(std::string content, std::size_t capacity) : content_(std::move(content)), capacity_(capacity) {}
    bool load(vx::EnvironmentBlock& block, bool) override {
        block = vx::make_environment_block(content_, capacity_);
        if (block.bytes.size() > capacity_) vx::fuzz::finding("a loaded block is larger than its capacity");
        return true;
    }
    bool store(const vx::EnvironmentBlock& block) override {
        if (block.bytes.size() > capacity_ || block.used_part().size() > capacity_)
            vx::fuzz::finding("a stored block is larger than its capacity");
        content_ = block.used_part();
        return true;
    }
    void unlock() override {}

private:
    std::string content_;
    std::size_t capacity_;
};

// NAME=value with a name of letters and a value without "=": what the
// editor sets, upper-cased. false for any other line.
bool plain_assignment(const std::string& line, std::string& name, std::string& value) {
    const std::size_t eq = line.find('=');
    if (eq == 0 || eq == std::string::npos || line.find('=', eq + 1) != std::string::npos) return false;
    name = line.substr(0, eq);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c < 'A' || c > 'Z') return false;
    }
    value = line.substr(eq + 1);
    return value.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx;
    // the block's content, its capacity (two bytes), edit lines
    const std::vector<std::string> p = fuzz::parts(data, size, 3);
    std::size_t capacity = 16;
    if (p[1].size() >= 2) capacity += (std::size_t{static_cast<unsigned char>(p[1][0])} << 8 | static_cast<unsigned char>(p[1][1])) % 4096;
    fake::FakeSystem system;
    const platform::SystemScope scope(system);
    fake::CapturedStream out;
    EnvironmentRecord record{std::make_unique<MemoryStore>(p[0], capacity)};
    const bool made_by_edits = p[0].empty();
    std::map<std::string, std::string> expected;  // NAME to value; "" deleted
    for (const std::string& line : fuzz::lines(p[2], 64)) {
        const int r = edit_environment(out.stream(), &record, line, true);
        if (r < -1 || r > 1) fuzz::finding("an edit result out of its range");
        std::string name, value;
        if (plain_assignment(line, name, value)) {
            if (r == 1) expected[name] = value;
            else expected.erase(name);  // not known after a failure or a refusal
        } else if (line.empty() || line[0] != '=' || line.starts_with("==")) {
            expected.clear();  // some other edit: what it changed is not followed here
        }
    }
    if (!made_by_edits) return 0;
    for (const auto& [name, value] : expected) {
        fake::CapturedStream shown;
        edit_environment(shown.stream(), &record, "=" + name, true);
        if (shown.text() != value) fuzz::finding("=" + name + " does not give the value set: " + value);
    }
    return 0;
}
