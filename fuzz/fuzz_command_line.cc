// A whole command line run in-process on the system in memory: random
// words (option words, -; runs, -< option files), an environment, standard
// input, a few files and faults injected into them. Every run must end,
// release what it took and close what it opened, and leave no temporary
// file that no message names.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"

namespace {

// Temporary files go to a directory of the system in memory. The fatal
// exits delete a pending temporary file through the real system, so its
// name must be one that cannot exist there.
constexpr const char* kTempDir = "/vx-fuzz-no-such-dir/tmp";

// One fault a line: "w N" standard output fails after N bytes, "f N" the
// file a fails after N bytes, "r N" reading a fails at N, "d N" the disk
// holds N more bytes, "m" no temporary file can be made, "n" renames fail.
void inject_faults(vx::fake::FakeSystem& system, const std::string& part) {
    for (const std::string& line : vx::fuzz::lines(part, 4)) {
        if (line.empty()) continue;
        const std::size_t n = line.size() > 2 ? std::strtoul(line.c_str() + 2, nullptr, 10) : 0;
        switch (line[0]) {
            case 'w': system.fail_writes_after(vx::fake::FakeSystem::kOutput, n); break;
            case 'f': system.fail_writes_after("a", n); break;
            case 'r': system.fail_reads_at("a", n); break;
            case 'd': system.set_disk_space(n); break;
            case 'm': system.fail_temporary_files(ENOSPC); break;
            case 'n': system.fail_renames(EACCES); break;
            default: break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx;
    // words, standard input, the option file "o", the file "a", the file
    // "d/b", environment entries (one a line), faults
    const std::vector<std::string> p = fuzz::parts(data, size, 7);
    fake::FakeSystem system;
    // As on Linux: without the limit, renaming the files a walk finds to
    // names made from their own, walk after walk, grows names without end.
    system.set_path_limit(4096);
    system.set_input(p[1]);
    system.add_file("o", p[2]);
    system.add_file("a", p[3]);
    system.add_file("d/b", p[4]);
    system.add_directory(kTempDir);
    // A disk in memory as bounded as a real one: the outputs of walk after
    // walk, each over the outputs of the one before, may grow without
    // bound while every run still ends.
    system.set_disk_space(std::size_t{16} << 20);
    inject_faults(system, p[6]);
    Words words{"vx"};
    for (std::string& w : fuzz::lines(p[0], 64)) words.push_back(std::move(w));
    std::vector<std::string> environment{std::string("TMPDIR=") + kTempDir};
    for (std::string& e : fuzz::lines(p[5], 8)) environment.push_back(std::move(e));
    if (fuzz::run_in_memory(system, words, environment).fatal) return 0;
    const std::string said = system.error();
    for (const std::string& t : system.entries(kTempDir)) {
        if (said.find(std::string(kTempDir) + "/" + t) == std::string::npos)
            fuzz::finding("a temporary file is left that no message names: " + t);
    }
    return 0;
}
