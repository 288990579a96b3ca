// What the runs of one process share besides the files they write: the
// line width, which a run's -j sets for the runs and option-file lines
// after it, whether some line was cut at it, and what the process took from
// its environment at the start (VXFILES, TMPDIR, VXTHREADS, how letters
// count). The driver owns it and hands it to each run, which passes on what
// the line readers, the filewise output and its set-up need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/list.h"
#include "base/utf8.h"

namespace vx {

// The line width a process starts with.
inline constexpr std::int16_t kDefaultLineWidth = 21844;

struct ProcessContext {
    // The most bytes, line feed included, that form one line; -j sets it
    // and it holds for every later run and option-file line.
    std::int16_t max_line_width = kDefaultLineWidth;
    // Some line was cut at max_line_width; once set it stays set.
    bool line_overflow = false;
    // The items of VXFILES, addressed as //1, //2, ...
    List shorthand_files;
    // TMPDIR, the directory for temporary files.
    std::optional<std::string> temp_dir;
    // VXTHREADS: how many threads a run may spread its inputs over; 1 is
    // one input after another on the one thread.
    std::size_t workers = 1;
    // How letters count, from the locale variables the process started
    // with: bytes, or UTF-8 characters.
    Letters letters = Letters::bytes;

    // max_line_width as a count of bytes. A width that wrapped below 1
    // (only -j-32768 does that) is taken as its unsigned value.
    std::size_t line_width() const {
        return max_line_width > 0 ? static_cast<std::size_t>(max_line_width)
                                  : static_cast<std::size_t>(static_cast<std::uint16_t>(max_line_width));
    }

    // TMPDIR as filewise output tries it; empty when unset or empty.
    std::string_view temp_directory() const { return temp_dir ? std::string_view(*temp_dir) : std::string_view(); }
};

// The most threads a run spreads its inputs over.
inline constexpr std::size_t kMaxWorkers = 256;

// The workers VXTHREADS asks for: its number, at most kMaxWorkers; unset,
// empty, 0 or not a number (anything but digits), the processors the
// process may run on.
inline std::size_t workers_from(std::optional<std::string_view> value, int processors) {
    std::size_t n = 0;
    bool number = value && !value->empty();
    if (number) {
        for (const char c : *value) {
            if (c < '0' || c > '9') {
                number = false;
                break;
            }
            if (n <= kMaxWorkers) n = n * 10 + static_cast<std::size_t>(c - '0');
        }
    }
    if (!number || n == 0) n = processors > 0 ? static_cast<std::size_t>(processors) : 1;
    return n < kMaxWorkers ? n : kMaxWorkers;
}

}  // namespace vx
