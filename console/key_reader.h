// The key reader of -$: the countdown before every key, the reading under
// the nine -j20..-j28 switches, and the yes/no question.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/console_settings.h"
#include "platform/stream.h"
#include "platform/terminal.h"

namespace vx {

// The PC clock: 18.2 ticks a second, counted from the monotonic clock.
std::int64_t clock_ticks(platform::Clock& clock);

// How the countdown ended.
enum class CountdownEnd {
    key_pending,  // a key was typed
    time_out,     // the time ran out, no default key
    default_key,  // the time ran out and the default key was pushed back
};

// Waits until a key is pending or more than timeout seconds have passed
// (with timeout 0 or less: one clock tick). From flash seconds left on, the
// seconds left show in the 11 cells at the top right of the terminal; they
// are cleared at the end. When beep seconds are left a 440 Hz tone sounds
// for 200 ms (the bell character where no tone sounds). When the time ran
// out and default_key is nonzero, its low 8 bits are pushed back as a
// typed key (a value whose low 8 bits are 0 counts as none). Without a
// terminal nothing shows, but the time passes all the same.
CountdownEnd countdown_wait(Console& console, std::int16_t timeout, std::int16_t beep, std::int16_t flash,
                            std::int16_t default_key);

// Reads the -$ key: the key's position in key_text (or its code with
// char_code), 0 for Esc, a time-out without a default key, nothing typed
// with wait off, or no terminal. The countdown runs afresh before every key
// with the first four -& values; accepted keys are echoed to out, a
// rejected one rings the bell there. A default key that is not accepted
// while the reader loops ends the reading with 0 (it would be pushed back
// and rejected for ever). The terminal is raw while it reads.
int read_key_code(Console& console, platform::Stream& out, std::string_view key_text, const KeyModes& modes,
                  const ConsoleActions& actions);

// Reads one key and writes "<yes>" (y or Y) or "<no>" to err, then "\n"
// with newline. 1 for yes, 0 for no, -1 when the key was Ctrl-C. Without a
// terminal the answer is no. The caller writes the question first.
int ask_yes_no(Console& console, platform::Stream& err, bool newline);

}  // namespace vx
