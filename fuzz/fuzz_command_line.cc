// A whole command line run in-process on the system in memory: random
// words (option words, -; runs, -< option files), an environment, standard
// input and a few files. Every run must end, release what it took and
// close what it opened.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx;
    // words, standard input, the option file "o", the file "a", the file
    // "d/b", environment entries (one a line)
    const std::vector<std::string> p = fuzz::parts(data, size, 6);
    fake::FakeSystem system;
    // As on Linux: without the limit, renaming the files a walk finds to
    // names made from their own, walk after walk, grows names without end.
    system.set_path_limit(4096);
    system.set_input(p[1]);
    system.add_file("o", p[2]);
    system.add_file("a", p[3]);
    system.add_file("d/b", p[4]);
    Words words{"vx"};
    for (std::string& w : fuzz::lines(p[0], 64)) words.push_back(std::move(w));
    const std::vector<std::string> environment = fuzz::lines(p[5], 8);
    fuzz::run_in_memory(system, words, environment);
    return 0;
}
