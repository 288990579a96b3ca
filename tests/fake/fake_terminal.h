// Test doubles for the console: a clock that moves only when the code
// sleeps or waits, a terminal that hands in scripted keys at given clock
// times and records what the code writes, the tones and the raw mode, and
// a stream whose bytes can be read back.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "platform/terminal.h"

namespace vx::fake {

// Time stands still until the code sleeps (recorded) or a terminal read
// waits (not recorded as a sleep). Code that would wait for ever fails its
// test instead of hanging it: past a day of fake time the clock throws.
class FakeClock final : public platform::Clock {
public:
    static constexpr std::int64_t limit_ms = 24 * 3600 * 1000;

    std::int64_t now_ms() override { return now; }
    void sleep_ms(std::int64_t ms) override {
        if (ms <= 0) return;
        sleeps.push_back(ms);
        advance(ms);
    }
    void advance(std::int64_t ms) {
        now += ms;
        if (now > limit_ms) throw std::runtime_error("the code waited for ever");
    }

    std::int64_t now = 0;
    std::vector<std::int64_t> sleeps;
};

// A terminal whose keyboard is a script: bytes typed at clock times. A read
// with a time limit moves the clock to the next byte's time when that comes
// within the limit, else by the whole limit. A read without a limit after
// the last byte finds the terminal closed and sets starved, so a test sees
// a reading that would have waited for ever.
class ScriptedTerminal final : public platform::Terminal {
public:
    struct Tone {
        std::int64_t at_ms;
        int frequency;  // 0: off
        friend bool operator==(const Tone&, const Tone&) = default;
    };

    explicit ScriptedTerminal(FakeClock& clock) : clock_(clock) {}

    // The bytes arrive together at the clock time at_ms.
    void type(std::string_view bytes, std::int64_t at_ms = 0) {
        for (char c : bytes) input_.push_back({at_ms, static_cast<unsigned char>(c)});
    }
    std::size_t unread() const { return input_.size(); }

    bool enter_raw_mode() override {
        if (raw) return false;
        raw = true;
        ++raw_sessions;
        return true;
    }
    void leave_raw_mode() override { raw = false; }

    int read_byte(int timeout_ms) override {
        if (input_.empty()) {
            if (timeout_ms < 0) {
                starved = true;
                return closed;
            }
            clock_.advance(timeout_ms);
            return timed_out;
        }
        const Byte next = input_.front();
        if (next.at_ms > clock_.now) {
            if (timeout_ms >= 0 && next.at_ms > clock_.now + timeout_ms) {
                clock_.advance(timeout_ms);
                return timed_out;
            }
            clock_.now = next.at_ms;
        }
        input_.pop_front();
        return next.value;
    }
    bool input_pending() override { return !input_.empty() && input_.front().at_ms <= clock_.now; }

    void write(std::string_view bytes) override { written.append(bytes); }
    platform::TerminalSize size() override { return screen; }

    bool tone_on(int frequency) override {
        if (!speaker || frequency <= 0) return false;
        tones.push_back({clock_.now, frequency});
        tone_ = true;
        return true;
    }
    void tone_off() override {
        if (!tone_) return;
        tones.push_back({clock_.now, 0});
        tone_ = false;
    }

    std::string written;                      // every byte written, in order
    std::vector<Tone> tones;                  // tones started and stopped
    bool speaker = true;                      // false: tone_on makes no tone
    platform::TerminalSize screen = {24, 80};
    bool raw = false;                         // in raw mode now
    int raw_sessions = 0;                     // how often raw mode was entered
    bool starved = false;

private:
    struct Byte {
        std::int64_t at_ms;
        int value;
    };
    FakeClock& clock_;
    std::deque<Byte> input_;
    bool tone_ = false;
};

}  // namespace vx::fake
