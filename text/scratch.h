// Working buffers the per-line text operations reuse from line to line, so
// that the common path allocates only when a line is longer than any
// before. Whoever runs the operations owns one: the pipeline of a run, or
// a test. The buffers are not counted in alloc_level: they are the
// operations' own, like a stack.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vx {

// The replacement's work buffer: the result of a line is built here.
struct ReplaceBuffer {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
};

struct TextScratch {
    std::string pattern;      // compare_line: the pattern as its mode prepares it
    std::string line;         // compare_line: the line as its mode prepares it
    std::vector<char> marks;  // letter and word gaps, mask matches: one flag per byte
    ReplaceBuffer replace;    // replacements: the result being built
    std::string original;     // replacements: the line as it came
    std::string letters;      // UTF-8 letters: a line as a case change or -A makes it
    std::vector<std::size_t> letter_starts;  // UTF-8 letter gaps: the byte offset of each letter
};

}  // namespace vx
