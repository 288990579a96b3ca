// Option-file lines into words. Besides not failing, the split must agree
// with the plain split at blanks for a line without quotes, and no word of
// a line without quotes may hold a separator.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/option_file.h"
#include "fuzz_common.h"
#include "platform/stream.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

vx::Words plain_split(std::string_view line) {
    vx::Words out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_separator(line[i])) ++i;
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    vx::fake::FakeSystem system;  // a line of too many words ends the process through it
    const vx::platform::SystemScope scope(system);
    try {
        const vx::Words words = vx::split_option_line(line);
        if (line.find('"') == std::string_view::npos && words != plain_split(line))
            vx::fuzz::finding("a line without quotes is not split at its blanks");
    } catch (const vx::fake::FakeExit& e) {
        if (e.code != 1) vx::fuzz::finding("the word limit ends with a code other than 1");
    }
    return 0;
}
