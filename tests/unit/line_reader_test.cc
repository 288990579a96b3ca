// The line reader: line feeds kept, NUL taken as blank, the width limit,
// and the block path, each also with a tiny buffer so lines span reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "files/line_reader.h"

namespace vx {
namespace {

using namespace std::string_literals;

// Hands out a string in reads of at most `chunk` bytes.
class StringSource : public platform::File {
public:
    StringSource(std::string data, std::size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
    long read(char* buf, std::size_t n) override {
        std::size_t k = std::min({n, chunk_, data_.size() - pos_});
        std::copy_n(data_.data() + pos_, k, buf);
        pos_ += k;
        return static_cast<long>(k);
    }
    long write(const char*, std::size_t) override { return -EBADF; }
    std::optional<platform::FileStatus> status() override { return std::nullopt; }
    bool is_terminal() override { return false; }
    int sync() override { return 0; }
    int lock_exclusive() override { return 0; }
    int set_mode(unsigned) override { return 0; }
    int set_owner(std::uint32_t, std::uint32_t) override { return 0; }
    int seek_to_start() override {
        pos_ = 0;
        return 0;
    }
    int truncate(std::uint64_t) override { return -EINVAL; }

private:
    std::string data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

// The lines of the data at that width; overflow tells whether one was cut.
std::vector<std::string> lines_of(const std::string& data, std::size_t block, std::size_t chunk,
                                  std::size_t width = 21844, bool* overflow = nullptr) {
    StringSource src(data, chunk);
    LineReader reader(src, block);
    reader.set_width(width);
    std::vector<std::string> out;
    std::string_view v;
    while (reader.next(v)) out.emplace_back(v);
    if (overflow) *overflow = reader.take_overflow();
    return out;
}

std::string spans_of(const std::string& data, std::size_t block, std::size_t chunk, std::size_t width,
                     bool* overflow) {
    StringSource src(data, chunk);
    LineReader reader(src, block);
    reader.set_width(width);
    std::string out;
    std::span<char> v;
    while (reader.next_span(v)) out.append(v.data(), v.size());
    *overflow = reader.take_overflow();
    return out;
}

TEST(LineReader, SplitsAtLineFeedsAndWidth) {
    struct Case {
        const char* name;
        std::string data;
        std::size_t width;
        std::vector<std::string> lines;
        bool overflow;
    };
    const Case cases[] = {
        {"empty input", "", 100, {}, false},
        {"last line without line feed", "a\nbc", 100, {"a\n", "bc"}, false},
        {"empty lines", "\n\n", 100, {"\n", "\n"}, false},
        {"NUL is a blank", "a\0b\n"s, 100, {"a b\n"}, false},
        {"carriage return is ordinary", "a\r\n", 100, {"a\r\n"}, false},
        {"line one short of the width", "abc\n", 5, {"abc\n"}, false},
        {"line feed as the width-th byte", "abc\n", 4, {"abc\n"}, true},
        {"long line continues", "abcdefg\n", 3, {"abc", "def", "g\n"}, true},
        {"width without a line feed at the end", "abc", 3, {"abc"}, true},
        {"byte 255 passes", "\xff\xfe\n", 100, {"\xff\xfe\n"}, false},
        {"a last line longer than the line before", "a\nbcdefgh", 100, {"a\n", "bcdefgh"}, false},
    };
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
        for (const Case& c : cases) {
            bool overflow = false;
            EXPECT_EQ(lines_of(c.data, 4096, chunk, c.width), c.lines) << c.name << " large block, chunk " << chunk;
            EXPECT_EQ(lines_of(c.data, 3, chunk, c.width, &overflow), c.lines) << c.name << " chunk " << chunk;
            EXPECT_EQ(overflow, c.overflow) << c.name << " chunk " << chunk;

            std::string joined;
            for (const std::string& l : c.lines) joined += l;
            EXPECT_EQ(spans_of(c.data, 3, chunk, c.width, &overflow), joined) << c.name << " (spans) chunk " << chunk;
            EXPECT_EQ(overflow, c.overflow) << c.name << " (spans) chunk " << chunk;
        }
    }
}

TEST(LineReader, ThirtyThousandBytesAtTheDefaultWidth) {
    const std::string line = std::string(30000, 'x') + "\n";
    bool overflow = false;
    std::vector<std::string> lines = lines_of(line, LineReader::kDefaultBlock, 1000, 21844, &overflow);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 21844u);
    EXPECT_EQ(lines[1].size(), 8157u);
    EXPECT_TRUE(overflow);
}

// The block path must see exactly the cuts the line path makes, whatever
// the line lengths and read sizes.
TEST(LineReader, SpansAgreeWithLinesOnOverflow) {
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 300; ++round) {
        std::string data;
        const int lines = static_cast<int>(next() % 6);
        for (int i = 0; i < lines; ++i) {
            data.append(next() % 12, 'a');
            if (next() % 4 != 0) data += '\n';
        }
        const std::size_t width = 1 + next() % 9;
        const std::size_t chunk = 1 + next() % 7;
        bool by_lines = false, by_spans = false;
        lines_of(data, 1 + next() % 5, chunk, width, &by_lines);
        EXPECT_EQ(spans_of(data, 1 + next() % 5, chunk, width, &by_spans), data);
        EXPECT_EQ(by_spans, by_lines) << "width " << width << " data " << data;
    }
}

// The lines as the width and the line feeds cut them, the simple way.
std::vector<std::string> expected_lines(const std::string& data, std::size_t width) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t len = std::min(width, data.size() - pos);
        const std::size_t nl = data.find('\n', pos);
        if (nl != std::string::npos && nl - pos < len) len = nl - pos + 1;
        std::string line = data.substr(pos, len);
        for (char& c : line) c = c == '\0' ? ' ' : c;
        out.push_back(std::move(line));
        pos += len;
    }
    return out;
}

// Counts the reads that brought bytes to an address off a page boundary.
class AlignmentSource : public StringSource {
public:
    using StringSource::StringSource;
    long read(char* buf, std::size_t n) override {
        const long got = StringSource::read(buf, n);
        if (got > 0 && reinterpret_cast<std::uintptr_t>(buf) % 4096 != 0) ++misaligned;
        return got;
    }
    int misaligned = 0;
};

// Lines short and long (past a page, up to the widest width), NUL bytes,
// a last line with or without a line feed, read in full blocks and in
// short pieces: the lines are those of the simple split, and full-block
// reads all land on a page boundary.
TEST(LineReader, RandomLinesAcrossBlocksAndReadPoints) {
    unsigned seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
    for (int round = 0; round < 40; ++round) {
        std::string data;
        const int lines = static_cast<int>(next() % 40);
        for (int i = 0; i < lines; ++i) {
            const unsigned kind = next() % 10;
            const std::size_t len = kind < 6 ? next() % 80 : kind < 9 ? next() % 9000 : next() % 70000;
            for (std::size_t k = 0; k < len; ++k) data += next() % 50 == 0 ? '\0' : static_cast<char>('a' + k % 26);
            if (i + 1 < lines || next() % 2) data += '\n';
        }
        const std::size_t width = next() % 3 == 0 ? LineReader::kMaxWidth : 1 + next() % 30000;
        const std::size_t block = next() % 2 ? LineReader::kDefaultBlock : 4096 * (1 + next() % 3);
        for (std::size_t chunk : {block, std::size_t{1} + next() % 5000}) {
            AlignmentSource src(data, chunk);
            LineReader reader(src, block);
            reader.set_width(width);
            std::vector<std::string> got;
            std::string_view v;
            while (reader.next(v)) got.emplace_back(v);
            EXPECT_EQ(got, expected_lines(data, width)) << "round " << round << " chunk " << chunk;
            if (chunk == block) {
                EXPECT_EQ(src.misaligned, 0) << "round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace vx
