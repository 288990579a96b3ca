// Line transforms that need no search: tabs, blank runs, trimming,
// reversal and a text before every character.
#include "text/transforms.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace vx {

namespace {

// Index just past the text: the start of the run of line feeds that ends the line.
std::size_t text_end(const Text& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\n') --end;
    return end;
}

}  // namespace

int tabs_to_blanks(Text& line) {
    int replaced = 0;
    for (char& c : line) {
        if (c == '\t') {
            c = ' ';
            replaced = 1;
        }
    }
    return replaced;
}

int absorb_blanks(Text& line) {
    int changed = 0;
    std::size_t out = 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        if (!is_blank(line[i])) {
            line[out++] = line[i++];
            continue;
        }
        std::size_t run_end = i + 1;
        while (run_end < n && is_blank(line[run_end])) ++run_end;
        if (line[i] == '\t' || run_end - i > 1) changed = 1;
        line[out++] = ' ';
        i = run_end;
    }
    line.resize(out);
    return changed;
}

std::size_t trim_blanks(Text& line, TrimKind kind) {
    const std::size_t n = line.size();
    std::size_t start = 0;
    if (kind != trim_trailing) {
        while (start < n && is_blank(line[start])) ++start;
    }
    std::size_t end = n;       // end of the text proper
    std::size_t tail = n;      // start of the line-feed tail
    if (kind != trim_leading) {
        tail = text_end(line);
        end = tail;
        while (end > 0 && is_blank(line[end - 1])) --end;
    }
    // The text may be empty: a line of blanks before its line feeds.
    const std::size_t text_length = end > start ? end - start : 0;
    const std::size_t tail_length = n - tail;
    char* p = line.data();
    if (start > 0 && text_length > 0) std::memmove(p, p + start, text_length);
    if (tail_length > 0 && text_length != tail) std::memmove(p + text_length, p + tail, tail_length);
    line.resize(text_length + tail_length);
    return n - line.size();
}

void reverse_line(Text& line) {
    const std::size_t n = line.size();
    if (n > 0 && line[n - 1] == '\n') {
        std::reverse(line.begin(), line.end() - 1);
    } else {
        std::reverse(line.begin(), line.end());
    }
}

int affix_each_char(Text& line, std::string_view text) {
    bool placeholder = false;
    char p = 0;
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 255 && text[1] != '\0') {
        placeholder = true;
        p = text[1];
        text.remove_prefix(2);
    }
    const std::size_t count = text_end(line);
    const bool had_line_feed = count < line.size();
    const std::size_t group = text.size() + 1;
    if (count > (line.max_size() - 1) / group) exit_lack_of_memory();
    const std::size_t new_size = count * group + (had_line_feed ? 1 : 0);
    // The new line is never shorter than the text part of the old one, so it
    // is built in place from the back: group i lands at i * group or later,
    // and the bytes still to be read all stand before i.
    line.resize(new_size);
    if (had_line_feed) line[new_size - 1] = '\n';
    for (std::size_t i = count; i-- > 0;) {
        const char c = line[i];
        char* out = line.data() + i * group;
        std::copy(text.begin(), text.end(), out);
        if (placeholder) std::replace(out, out + text.size(), p, c);
        out[text.size()] = c;
    }
    return 1;
}

}  // namespace vx
