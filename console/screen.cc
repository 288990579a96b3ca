// The screen actions as ANSI (VT100) control sequences.
#include "console/screen.h"

#include <algorithm>

namespace vx {

namespace {

// n above 0: n times, at most the screen's rows; below 0: once.
int repeat_count(std::int16_t n, int rows) {
    // 0 falls through to the min and gives no repeats; with 24 rows, -3 gives 1 and 100 gives 24.
    if (n < 0) return 1;
    return std::min<int>(n, rows);
}

void append_times(std::string& s, const char* sequence, int times) {
    for (int i = 0; i < times; ++i) s += sequence;
}

}  // namespace

std::string screen_action_bytes(const ConsoleActions& a, platform::TerminalSize size) {
    std::string s;
    // A position off the screen is skipped, not clamped, so the later actions then work from
    // wherever the cursor already is.
    if (a.column > 0 && a.row > 0 && a.column <= size.columns && a.row <= size.rows) {
        // The sequence takes the row first: column 5, row 3 gives 3;5.
        s += "\x1b[" + std::to_string(a.row) + ";" + std::to_string(a.column) + "H";
    }
    if (a.clear_line != 0) s += "\x1b[K";
    append_times(s, "\x1b[M", repeat_count(a.delete_lines, size.rows));
    append_times(s, "\x1b[L", repeat_count(a.insert_lines, size.rows));
    // Erasing leaves the cursor in place, so the second sequence homes it, overriding any position
    // set above.
    if (a.clear_screen != 0) s += "\x1b[2J\x1b[H";
    return s;
}

bool has_screen_actions(const ConsoleActions& a) {
    // Negative line counts qualify too, since they act once.
    return (a.column > 0 && a.row > 0) || a.clear_line != 0 || a.delete_lines != 0 || a.insert_lines != 0 ||
           a.clear_screen != 0;
}

void do_screen_actions(platform::Terminal* terminal, const ConsoleActions& actions) {
    if (terminal == nullptr) return;
    const std::string s = screen_action_bytes(actions, terminal->size());
    if (!s.empty()) terminal->write(s);
}

}  // namespace vx
