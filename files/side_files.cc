// The side readers: files taken in turn, empty and missing ones passed
// over, the cyclic wrap to the first file.
#include "files/side_files.h"

namespace vx {

void SideReader::set_up(platform::System& system, List files, std::size_t width) {
    close_stream();
    system_ = &system;
    width_ = width;
    files_ = std::move(files);
    current_ = files_.begin();
    if (current_ != files_.end() && current_->has_text) open_current();
}

void SideReader::release() {
    close_stream();
    files_.clear();
    current_ = files_.end();
}

void SideReader::close_stream() {
    if (reader_ && reader_->take_overflow()) overflow_ = true;
    reader_.reset();
    stream_.reset();
}

bool SideReader::open_current() {
    close_stream();
    int error = 0;
    stream_ = system_->open(current_->text, platform::OpenMode::read, error);
    if (!stream_) return false;
    reader_ = std::make_unique<LineReader>(*stream_, kBlock);
    reader_->set_width(width_);
    return true;
}

// A line from the open file, else from the first following file that
// yields one. When none does, the side is exhausted; the last file that
// was read to its end stays open, so further calls end at once.
bool SideReader::next_from_current(std::string_view& line) {
    if (reader_ && reader_->next(line)) return true;
    if (current_ == files_.end()) return false;
    for (++current_; current_ != files_.end(); ++current_) {
        if (!current_->has_text || !open_current()) continue;
        if (reader_->next(line)) return true;
        close_stream();
    }
    return false;
}

bool SideReader::read_side_line(std::string_view& line, bool cyclic) {
    if (next_from_current(line)) return true;
    if (!cyclic || files_.empty()) return false;
    close_stream();
    current_ = files_.begin();
    if (current_->has_text) open_current();
    return next_from_current(line);
}

}  // namespace vx
