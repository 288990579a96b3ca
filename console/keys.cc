// The key decoder and the key source.
#include "console/keys.h"

#include <algorithm>
#include <utility>

namespace vx {

namespace {

// Parameter bytes kept of one sequence; longer ones are read to their end
// and dropped.
constexpr int kMaxParameterBytes = 16;

Decoded extended(int code) { return {Decoded::key, {0, code}}; }
Decoded dropped() { return {Decoded::discarded, {}}; }

// The key of CSI n ~ (VT220 and xterm editing and function keys, and the
// rxvt Home and End).
int tilde_key(int n) {
    using namespace extended_key;
    switch (n) {
        case 1: case 7: return home;
        case 2: return insert;
        case 3: return del;
        case 4: case 8: return end;
        case 5: return page_up;
        case 6: return page_down;
        case 11: case 12: case 13: case 14: case 15: return f1 + (n - 11);
        case 17: case 18: case 19: case 20: case 21: return f1 + 5 + (n - 17);
        case 23: return f11;
        case 24: return f12;
        default: return 0;
    }
}

// The key of a final letter after CSI or SS3: cursor keys, Home, End and
// F1 to F4 (xterm's SS3 P..S, and CSI 1;m P..S with a modifier).
int letter_key(int final_byte) {
    using namespace extended_key;
    switch (final_byte) {
        case 'A': return up;
        case 'B': return down;
        case 'C': return right;
        case 'D': return left;
        case 'H': return home;
        case 'F': return end;
        case 'P': case 'Q': case 'R': case 'S': return f1 + (final_byte - 'P');
        default: return 0;
    }
}

// The rest of a sequence after ESC [ or ESC O: parameter bytes (digits and
// ';'), intermediate bytes, then the final byte. Modifiers after the first
// parameter are ignored. A byte that cannot be part of a sequence ends it
// unknown; an Esc there begins the next press. first is the sequence's
// first byte when it has been read already, else -1.
Decoded sequence(platform::Terminal& t, bool csi, int first, int& carry) {
    int first_parameter = 0;
    bool in_first = true;
    bool private_form = false;
    int parameter_bytes = 0;
    for (;;) {
        const int b = first >= 0 ? std::exchange(first, -1) : t.read_byte(escape_wait_ms);
        if (b < 0) return b == platform::Terminal::closed ? Decoded{Decoded::closed, {}} : dropped();
        if (b >= 0x30 && b <= 0x3F) {  // a parameter byte
            if (b >= '0' && b <= '9') {
                if (in_first && first_parameter < 1000) first_parameter = first_parameter * 10 + (b - '0');
            } else if (b == ';') {
                in_first = false;
            } else {
                private_form = true;  // '<', '=', '>', '?': reports, not keys
            }
            ++parameter_bytes;
            continue;
        }
        if (b >= 0x20 && b <= 0x2F) {  // an intermediate byte
            private_form = true;
            continue;
        }
        if (b >= 0x40 && b <= 0x7E) {  // the final byte
            if (private_form || parameter_bytes > kMaxParameterBytes) return dropped();
            const int key = (csi && b == '~') ? tilde_key(first_parameter) : letter_key(b);
            return key != 0 ? extended(key) : dropped();
        }
        if (b == esc_key) carry = b;
        return dropped();
    }
}

}  // namespace

Decoded decode_key(platform::Terminal& t, int timeout_ms, int& carry) {
    int b = carry;
    carry = -1;
    if (b < 0) b = t.read_byte(timeout_ms);
    if (b == platform::Terminal::timed_out) return {Decoded::none, {}};
    if (b < 0) return {Decoded::closed, {}};
    if (b == 0) return extended(extended_key::nul);
    if (b != esc_key) return {Decoded::key, {b, 0}};

    // An Esc: the key itself when nothing follows at once.
    const int next = t.read_byte(escape_wait_ms);
    if (next == platform::Terminal::timed_out) return {Decoded::key, {esc_key, 0}};
    if (next < 0) return {Decoded::key, {esc_key, 0}};
    if (next == esc_key) {
        carry = next;
        return {Decoded::key, {esc_key, 0}};
    }
    if (next == 'O') return sequence(t, false, -1, carry);
    if (next != '[') return dropped();  // Alt with a key
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    const int c = t.read_byte(escape_wait_ms);
    if (c == '[') {
        const int f = t.read_byte(escape_wait_ms);
        if (f >= 'A' && f <= 'E') return extended(extended_key::f1 + (f - 'A'));
        if (f == esc_key) carry = f;
        return dropped();
    }
    if (c == esc_key) {
        carry = c;
        return dropped();
    }
    if (c < 0) return c == platform::Terminal::closed ? Decoded{Decoded::closed, {}} : dropped();
    return sequence(t, true, c, carry);
}

bool KeySource::take(int timeout_ms) {
    const std::int64_t deadline = clock_.now_ms() + timeout_ms;
    int wait = timeout_ms;
    for (;;) {
        const Decoded d = decode_key(*terminal_, wait, carry_);
        switch (d.kind) {
            case Decoded::key:
                queue_[0] = d.press.code;
                queue_[1] = d.press.extended;
                queued_ = d.press.code == 0 ? 2 : 1;
                queue_next_ = 0;
                return true;
            case Decoded::none: return false;
            case Decoded::closed: closed_ = true; return false;
            case Decoded::discarded:
                if (timeout_ms >= 0) wait = static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.now_ms()));
                break;
        }
    }
}

bool KeySource::pending() {
    if (pushed_ >= 0 || queue_next_ < queued_) return true;
    if (!can_read()) return false;
    if (carry_ < 0 && !terminal_->input_pending()) return false;
    return take(0);
}

bool KeySource::wait(int ms) {
    if (pending()) return true;
    if (!can_read()) {
        clock_.sleep_ms(ms);
        return false;
    }
    return take(ms);
}

std::optional<int> KeySource::read() {
    if (pushed_ >= 0) return std::exchange(pushed_, -1);
    if (queue_next_ < queued_) return queue_[queue_next_++];
    while (can_read()) {
        if (take(-1)) return queue_[queue_next_++];
    }
    return std::nullopt;
}

void KeySource::discard_pending() {
    pushed_ = -1;
    while (pending()) queue_next_ = queued_ = 0;
}

}  // namespace vx
