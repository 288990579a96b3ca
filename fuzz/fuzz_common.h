// What the fuzz targets share: the process-wide state put back before each
// input, so that every input runs as in a fresh process; the cut of an
// input into its parts; a whole program run in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/process_state.h"
#include "driver/program.h"
#include "fake_system.h"
#include "fresh_process.h"

namespace vx::fuzz {

// Parts of an input are cut at this line, which the seeds and the
// dictionary use too.
inline constexpr std::string_view kCut = "\n%%\n";

using fake::fresh_process_state;

// The first count - 1 parts of an input, each ended by kCut, then the
// rest; missing parts are empty.
inline std::vector<std::string> parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const std::size_t cut = all.find(kCut);
        if (cut == std::string_view::npos) break;
        out.emplace_back(all.substr(0, cut));
        all.remove_prefix(cut + kCut.size());
    }
    out.emplace_back(all);
    out.resize(count);
    return out;
}

// The lines of a part, at most most of them.
inline std::vector<std::string> lines(std::string_view part, std::size_t most) {
    std::vector<std::string> out;
    while (!part.empty() && out.size() < most) {
        const std::size_t end = part.find('\n');
        out.emplace_back(part.substr(0, end));
        if (end == std::string_view::npos) break;
        part.remove_prefix(end + 1);
    }
    return out;
}

// A finding: the message, then abort, which libFuzzer reports with the input.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// How the program ended: its code, and whether by a fatal exit.
struct Ending {
    int code = 0;
    bool fatal = false;
};

// Runs the words as the whole program on the system and checks what must
// hold after every run: a run that returns has released every block it
// took and closed every file it opened.
inline Ending run_in_memory(fake::FakeSystem& system, const Words& words,
                            const std::vector<std::string>& environment = {}) {
    fresh_process_state();
    const std::int16_t level = alloc_level();
    int code = 0;
    try {
        code = run_program(system, words, environment);
    } catch (const fake::FakeExit& e) {
        // A fatal exit leaves the process: what it held is the system's.
        set_alloc_level(level);
        return {e.code, true};
    }
    if (alloc_level() != level) finding("blocks left after the run: " + std::to_string(alloc_level() - level));
    if (system.open_files() != 0) finding("files left open: " + std::to_string(system.open_files()));
    return {code, false};
}

}  // namespace vx::fuzz
