// canonical_path and output_file_name over random names, current
// directories, search and replace texts, name parts and strip counts. A
// canonical path begins with "/", holds no empty and no "." component,
// keeps ".." only at its front, and is its own canonical path; a relative
// name gives what the current directory joined to it gives. An output name
// is a canonical path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/names.h"
#include "fuzz_common.h"
#include "platform/stream.h"

namespace {

void check_canonical(vx::platform::System& system, const vx::Text& c, std::string_view what) {
    const std::string s(c.data(), c.size());
    if (s.empty() || s.front() != '/') vx::fuzz::finding(std::string(what) + " does not begin with /: " + s);
    bool past_dots = false;
    std::size_t p = 1;
    while (p < s.size()) {
        std::size_t q = s.find('/', p);
        if (q == std::string::npos) q = s.size();
        const std::string_view component = std::string_view(s).substr(p, q - p);
        if (component.empty() || component == ".") vx::fuzz::finding(std::string(what) + " keeps an empty or . part: " + s);
        if (component == ".." && past_dots) vx::fuzz::finding(std::string(what) + " keeps x/..: " + s);
        if (component != "..") past_dots = true;
        p = q + 1;
    }
    const vx::Text again = vx::canonical_path(system, std::string_view(c.data(), c.size()));
    if (again != c) vx::fuzz::finding(std::string(what) + " is not its own canonical path: " + s);
}

vx::List list_of_lines(const std::string& part, std::size_t most) {
    vx::List l;
    for (const std::string& t : vx::fuzz::lines(part, most)) l.push_back(vx::make_node(t));
    return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx;
    if (size > 8192) return 0;  // parts joined around a long name grow with the square
    // name, current directory, search texts, replacements, name parts, strip count
    const std::vector<std::string> p = fuzz::parts(data, size, 6);
    fake::FakeSystem system;
    const platform::SystemScope scope(system);
    const std::string cwd = "/" + p[1];
    system.set_current_directory(cwd);
    fuzz::fresh_process_state();
    const std::int16_t level = alloc_level();
    try {
        const Text c = canonical_path(system, p[0]);
        check_canonical(system, c, "canonical_path");
        if (p[0].empty() || p[0].front() != '/') {
            if (canonical_path(system, cwd + "/" + p[0]) != c)
                fuzz::finding("a relative name differs from the current directory joined to it");
        }
        List search = list_of_lines(p[2], 4);
        for (ListNode& n : search) {
            for (char& b : n.text) b = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : b;  // as kept
        }
        const std::int16_t strip = p[5].empty() ? 0 : static_cast<std::int16_t>(static_cast<std::int8_t>(p[5][0]));
        const Text out = output_file_name(system, p[0], search, list_of_lines(p[3], 4), list_of_lines(p[4], 4), strip);
        check_canonical(system, out, "output_file_name");
    } catch (const fake::FakeExit& e) {
        if (e.code != 1) fuzz::finding("a fatal exit with a code other than 1");
        set_alloc_level(level);
    }
    return 0;
}
