// Side files read in step with the input: the -u (left) and -U (right)
// files, one side line for every line read from an input.
#pragma once

#include <memory>
#include <string_view>

#include "files/line_reader.h"
#include "base/list.h"
#include "platform/system.h"

namespace vx {

// One side: its files in order, read one after another as one long text.
// Missing, unreadable and empty files are passed over without a message;
// with the cyclic switch (-+3) a side that has run out starts again at its
// first file. The engine holds one for -u and one for -U.
class SideReader {
public:
    SideReader() = default;
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    // The set-up form: takes the side's file names (texts after //#
    // resolution; empty for a side without files) and the line width,
    // makes the first current and opens it. A first file that does not open
    // is not tried again until a cyclic wrap comes back to it. Replaces any
    // earlier state.
    void set_up(platform::System& system, List files, std::size_t width);

    // Whether some side line was cut at the width since the last call.
    bool take_overflow() {
        const bool o = (reader_ && reader_->take_overflow()) || overflow_;
        overflow_ = false;
        return o;
    }

    // The read form: the next side line with its line feed (when it has
    // one), valid until the next call on this reader; false when the side
    // has no line now. Each file is tried at most twice per call, so a side
    // whose files are all empty or missing gives false, never a hang.
    bool read_side_line(std::string_view& line, bool cyclic);

    // Whether the side has any file names at all.
    bool has_files() const { return !files_.empty(); }

    // Closes the open file and forgets the list (the end of a run).
    void release();

private:
    bool next_from_current(std::string_view& line);
    bool open_current();
    void close_stream();

    // Side lines are short and side files are opened again at every cyclic
    // wrap, so a modest block keeps each opening cheap.
    static constexpr std::size_t kBlock = 16 * 1024;

    List files_;
    List::iterator current_ = files_.end();  // files_.end(): the side is exhausted
    platform::System* system_ = nullptr;
    std::unique_ptr<platform::File> stream_;
    std::unique_ptr<LineReader> reader_;  // reads stream_; destroyed before it
    std::size_t width_ = 0;
    bool overflow_ = false;
};

}  // namespace vx
