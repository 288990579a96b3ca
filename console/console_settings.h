// The console settings of a run: the key reader's switches, the -& values
// by position, and the notes of the -z/-Z sound list.
#pragma once

#include <cstdint>

#include "base/list.h"

namespace vx {

// The nine switches of the key reader, from -j20 to -j28.
struct KeyModes {
    bool fold_case = false;      // -j20: letters a-z count as A-Z on both sides
    bool echo = true;            // -j21 off: an accepted key is echoed
    bool escape_ends = true;     // -j22 off: Esc ends the reading with 0 (27 with -j24)
    bool beep = true;            // -j23 off: a rejected key sounds the bell
    bool char_code = false;      // -j24: the result is the key's code, not its position
    bool clear_buffer = false;   // -j25: keys typed before are discarded first
    bool loop = true;            // -j26 off: ask again until a key is accepted
    bool wait = true;            // -j27 off: wait for a key (off: only a pending one)
    bool extended_keys = false;  // -j28: 255 and a code in the key text is an extended key
};

// The -& values by position: the k-th -& of the run sets the k-th field;
// occurrences after the twelfth have no effect; a field not given is 0.
struct ConsoleActions {
    std::int16_t timeout = 0;       // 1: seconds the key reader waits; 0 or less: no limit
    std::int16_t beep = 0;          // 2: a tone when this many seconds remain
    std::int16_t flash = 0;         // 3: the seconds left are shown from this many on
    std::int16_t default_key = 0;   // 4: key taken as typed when the time runs out
    std::int16_t break_code = 0;    // 5: exit code after Ctrl-Break (see break_code_given)
    std::int16_t column = 0;        // 6: cursor column, 1-based
    std::int16_t row = 0;           // 7: cursor row; moved only when column and row are above 0
    std::int16_t clear_line = 0;    // 8: nonzero: clear to the end of the line
    std::int16_t delete_lines = 0;  // 9: above 0: delete the line that often; below 0: once
    std::int16_t insert_lines = 0;  // 10: above 0: insert a line that often; below 0: once
    std::int16_t clear_screen = 0;  // 11: nonzero: clear the screen
    std::int16_t screen_mode = 0;   // 12: nonzero: the screen mode value
};

// A note of the -z/-Z sound list: the frequency in the low 16 bits of the
// node's value, the duration in milliseconds in the high 16 bits.
inline std::int16_t note_frequency(const ListNode& n) { return range_first(n); }
inline std::int16_t note_duration(const ListNode& n) { return range_last(n); }
inline ListNode make_note(std::int16_t frequency, std::int16_t duration) { return make_range(frequency, duration); }

}  // namespace vx
