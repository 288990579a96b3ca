// The countdown, the key reader and the yes/no question.
#include "console/key_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/memory.h"
#include "base/search.h"

namespace vx {

namespace {

constexpr int kCtrlC = 3;
constexpr char kBell = '\a';
constexpr char kExtendedMark = '\xff';
// The countdown's display: 11 cells at the right end of the top line.
constexpr int kCountdownCells = 11;
// The countdown's tone.
constexpr int kBeepHz = 440;
constexpr int kBeepMs = 200;

std::string decimal(long v) { return std::to_string(v); }

// The cursor to the first cell of the display, clear to the end of the
// line, saving the cursor and attributes first (ESC 7).
std::string display_start(int column) { return "\x1b" "7\x1b[1;" + decimal(column) + "H\x1b[K"; }

// Yellow on cyan while more than 2 seconds are left, then blinking yellow on
// red; the attributes and cursor found are put back after (ESC 8).
void show_remaining(platform::Terminal& t, int column, std::int32_t remaining) {
    std::string s = display_start(column);
    s += remaining > 2 ? "\x1b[0;1;33;46m" : "\x1b[0;1;5;33;41m";
    s += " " + decimal(remaining) + " ";
    s += "\x1b[0m\x1b" "8";
    t.write(s);
}

void clear_display(platform::Terminal& t, int column) { t.write(display_start(column) + "\x1b" "8"); }

void countdown_beep(Console& console) {
    platform::Terminal* t = console.terminal();
    const bool tone = t != nullptr && t->tone_on(kBeepHz);
    if (t != nullptr && !tone) t->write(std::string_view(&kBell, 1));
    console.clock().sleep_ms(kBeepMs);
    if (tone) t->tone_off();
}

// The clock ticks (18.2 a second) in a number of milliseconds.
std::int64_t ticks_in(std::int64_t ms) { return ms * 182 / 10000; }

// The milliseconds from now_ms to the start of the next tick.
std::int64_t until_next_tick(std::int64_t now_ms) {
    const std::int64_t next = ticks_in(now_ms) + 1;
    const std::int64_t at = (next * 10000 + 181) / 182;
    return std::max<std::int64_t>(1, at - now_ms);
}

void echo_extended(platform::Stream& out, int x) {
    out.write("[" + decimal(x) + "]");
}

// The wait before a key: the countdown when the reader waits or a key is
// pending. go_on is false when the reading ends with 0 here (nothing to
// wait for, or the time ran out without a default key); default_key tells
// that the key to read is the default key the countdown pushed back.
struct Wait {
    bool go_on = false;
    bool default_key = false;
};
Wait wait_for_key(Console& console, const KeyModes& modes, const ConsoleActions& a) {
    KeySource& keys = console.keys();
    if (!modes.wait && !keys.pending()) return {};
    const CountdownEnd end = countdown_wait(console, a.timeout, a.beep, a.flash, a.default_key);
    if (!keys.pending() && a.timeout > 0) return {};
    return {true, end == CountdownEnd::default_key};
}

int read_any_key(Console& console, platform::Stream& out, const KeyModes& modes, const ConsoleActions& a) {
    KeySource& keys = console.keys();
    if (!wait_for_key(console, modes, a).go_on) return 0;
    const std::optional<int> k = keys.read();
    if (!k) return 0;  // no key can ever come
    const int result = modes.char_code ? *k : 0;
    // With char_code the extended code stays for the next reading.
    int x = 0;
    if (*k == 0 && !modes.char_code && keys.pending()) x = keys.read().value_or(0);
    const int shown = modes.fold_case ? fold_upper(static_cast<char>(*k)) : *k;
    if (modes.echo && !(*k == esc_key && modes.escape_ends)) {
        if (*k == 0 && !modes.char_code) echo_extended(out, x);
        else out.put(static_cast<char>(shown));
    }
    return result;
}

int read_listed_key(Console& console, platform::Stream& out, const Text& text, const KeyModes& modes,
                    const ConsoleActions& a) {
    KeySource& keys = console.keys();
    for (;;) {
        const Wait w = wait_for_key(console, modes, a);
        if (!w.go_on) return 0;
        const std::optional<int> first = keys.read();
        if (!first) return 0;
        int k = *first;
        int x = 0;
        char pattern[2];
        std::size_t pattern_length = 1;
        if (k == 0) {
            const std::optional<int> second = keys.read();
            if (!second) return 0;
            x = *second;
            pattern[0] = kExtendedMark;
            pattern[1] = static_cast<char>(x);
            pattern_length = 2;
        } else {
            if (modes.fold_case) k = static_cast<unsigned char>(fold_upper(static_cast<char>(k)));
            pattern[0] = static_cast<char>(k);
        }
        const std::string_view p(pattern, pattern_length);

        // Under extended_keys a byte right after a 255 is an extended key's
        // code, not a key of its own: look further on.
        std::size_t pos = find_end(text, p, false);
        if (modes.extended_keys && pattern_length == 1) {
            while (pos >= 2 && text[pos - 2] == kExtendedMark) {
                const std::size_t more = find_end(std::string_view(text).substr(pos), p, false);
                pos = more != 0 ? pos + more : 0;
            }
        }
        bool accepted = pos != 0 && (modes.extended_keys ? k != 255 : k != 0);

        int result = 0;
        if (accepted || !modes.loop) {
            if (modes.extended_keys && k == 255) {
                result = 0;
            } else if (modes.char_code) {
                result = k == 0 ? x : k;
            } else {
                // Every key of the text counts once: the 255 marks do not.
                const std::string_view counted = std::string_view(text).substr(0, pos);
                result = static_cast<int>(pos);
                if (modes.extended_keys) {
                    result -= static_cast<int>(std::count(counted.begin(), counted.end(), kExtendedMark));
                }
            }
        }
        const bool escape = k == esc_key && modes.escape_ends;
        if (escape) {
            accepted = true;
            result = modes.char_code ? esc_key : 0;
        }
        // A default key the text does not hold would be pushed back and
        // rejected for ever: it ends the reading instead.
        if (!accepted && modes.loop && w.default_key) return 0;
        if (!accepted && modes.beep && modes.wait && modes.loop) out.put(kBell);
        if (modes.echo && (accepted || !modes.loop) && !escape) {
            if (k == 0) echo_extended(out, x);
            else out.put(static_cast<char>(k));
        }
        if (accepted || !modes.loop) return result;
        out.flush();
    }
}

}  // namespace

std::int64_t clock_ticks(platform::Clock& clock) { return ticks_in(clock.now_ms()); }

CountdownEnd countdown_wait(Console& console, std::int16_t timeout, std::int16_t beep, std::int16_t flash,
                            std::int16_t default_key) {
    platform::RawModeSession raw(console.terminal());
    KeySource& keys = console.keys();
    platform::Clock& clock = console.clock();
    platform::Terminal* terminal = console.terminal();
    if (timeout <= 0) flash = 0;
    // More than this many seconds end the wait; with no time limit, one tick.
    const std::int64_t limit = std::max<std::int64_t>(timeout, 0);
    const std::int64_t start = clock_ticks(clock);
    const int column = terminal != nullptr ? std::max(1, terminal->size().columns - (kCountdownCells - 1)) : 1;
    std::int32_t shown_at = -1;
    bool shown = false;

    while (!keys.pending()) {
        const std::int64_t now = clock.now_ms();
        const std::int64_t elapsed = ticks_in(now) - start;
        if (elapsed * 10 > limit * 182) break;
        const auto seconds = static_cast<std::int32_t>(elapsed * 10 / 182);
        const std::int32_t remaining = timeout - seconds;
        if (flash > 0 && remaining <= flash && seconds != shown_at) {
            if (terminal != nullptr) show_remaining(*terminal, column, remaining);
            shown_at = seconds;
            shown = true;
        }
        if (beep > 0 && remaining == beep) {
            countdown_beep(console);
            beep = 0;
        }
        keys.wait(static_cast<int>(until_next_tick(clock.now_ms())));
    }
    if (shown && terminal != nullptr) clear_display(*terminal, column);

    if (keys.pending()) return CountdownEnd::key_pending;
    const int code = default_key & 0xFF;
    if (code == 0) return CountdownEnd::time_out;
    keys.push_back(code);
    return CountdownEnd::default_key;
}

int read_key_code(Console& console, platform::Stream& out, std::string_view key_text, const KeyModes& modes,
                  const ConsoleActions& actions) {
    platform::RawModeSession raw(console.terminal());
    // The prompt before the key (the -B texts) must be on the screen.
    out.flush();
    Text text = to_text(key_text);
    if (modes.fold_case) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (modes.extended_keys && text[i] == kExtendedMark) {
                ++i;  // the extended key's code keeps its case
                continue;
            }
            text[i] = fold_upper(text[i]);
        }
    }
    if (modes.clear_buffer) console.keys().discard_pending();
    const int result =
        text.empty() ? read_any_key(console, out, modes, actions) : read_listed_key(console, out, text, modes, actions);
    out.flush();
    return result;
}

int ask_yes_no(Console& console, platform::Stream& err, bool newline) {
    platform::RawModeSession raw(console.terminal());
    err.flush();
    KeySource& keys = console.keys();
    const std::optional<int> k = keys.read();
    int judged = k.value_or(0);
    if (k == 0) judged = keys.read().value_or(0);
    const bool yes = judged == 'y' || judged == 'Y';
    err.write(yes ? "<yes>" : "<no>");
    if (newline) err.put('\n');
    err.flush();
    if (k == kCtrlC) return -1;
    return yes ? 1 : 0;
}

}  // namespace vx
