// Test helper: a platform stream over an anonymous temporary file, whose
// whole contents can be read back as a string.
#pragma once

#include <cstdio>
#include <string>

#include "platform/stream.h"

namespace vx {

class Capture {
public:
    Capture() : file_(std::tmpfile()), stream_(fileno(file_), false, false) {}
    ~Capture() { std::fclose(file_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    platform::Stream& stream() { return stream_; }
    std::string text() {
        stream_.flush();
        std::string out;
        std::rewind(file_);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    std::FILE* file_;
    platform::Stream stream_;
};

}  // namespace vx
