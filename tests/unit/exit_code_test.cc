// The exit code: events against the selector and the end-of-run rules.
#include <gtest/gtest.h>

#include "engine/exit_code.h"

namespace vx {
namespace {

TEST(ExitCode, EventsAgainstTheSelector) {
    for (std::int16_t s : {1, 2, 7, 14, 17, 19, 21}) {
        ExitCode own(s);
        own.note_event(static_cast<Event>(s));
        EXPECT_EQ(own.code(), 2) << s;
        ExitCode other(s);
        // The other event must differ from s, so 7 gets marker where the rest get gripped.
        other.note_event(s == 7 ? Event::marker : Event::gripped);
        EXPECT_EQ(other.code(), 0) << s;
    }
    ExitCode all(select_all);
    all.note_event(Event::grip_drop);
    EXPECT_EQ(all.code(), 2);
    // With no selector given, none of the events 1 to 21 may move the code from 0.
    ExitCode none;
    for (int e = 1; e <= 21; ++e) none.note_event(static_cast<Event>(e));
    EXPECT_EQ(none.code(), 0);
    ExitCode count(select_count);
    count.note_event(Event::gripped);
    EXPECT_EQ(count.code(), 0);  // 20 selects no event
}

TEST(ExitCode, EmptyInput) {
    struct Case {
        std::optional<std::int16_t> selector;
        bool line_taken;
        std::int16_t limit;
        std::int16_t expected;
    };
    // Selectors 0 and 1 both give 2 on empty input, but a line taken or a limit of exactly 0 keeps
    // the code at 0; limits -1 and 5 do not.
    const Case cases[] = {
        {1, false, -1, 2}, {0, false, -1, 2}, {1, true, -1, 0}, {1, false, 0, 0},  // -N0 tests inputs itself
        {1, false, 5, 2},  {7, false, -1, 0}, {std::nullopt, false, -1, 0},
    };
    for (const Case& c : cases) {
        ExitCode x(c.selector);
        x.end_empty_input(c.line_taken, c.limit);
        EXPECT_EQ(x.code(), c.expected) << c.selector.value_or(-999) << " " << c.line_taken << " " << c.limit;
    }
}

TEST(ExitCode, LineCount) {
    struct Case {
        std::int32_t counted;
        std::int16_t expected;
    };
    // 32768 is one past the 16-bit maximum and wraps to -32768; 65543 loses 65536 and leaves 7.
    const Case cases[] = {{3, 3}, {110, 110}, {32768, -32768}, {65536 + 7, 7}};  // 16-bit arithmetic
    for (const Case& c : cases) {
        ExitCode x(select_count);
        // Noted first so that the count is tested after an empty-input event, which under selector
        // 1 below leaves 2.
        x.note_event(Event::empty_input);
        x.end_line_count(c.counted);
        EXPECT_EQ(x.code(), c.expected) << c.counted;
    }
    ExitCode other(1);
    other.note_event(Event::empty_input);
    other.end_line_count(100);
    EXPECT_EQ(other.code(), 2);  // only selector 20 counts
}

TEST(ExitCode, LaterRulesReplaceTheCode) {
    // One object takes all three calls in order, so each must overwrite the last: 2, then 3, then
    // 300, which is not cut to 8 bits.
    ExitCode x(17);
    x.end_environment_failure();
    EXPECT_EQ(x.code(), 2);
    x.end_key(3);
    EXPECT_EQ(x.code(), 3);
    x.end_forced(300);
    EXPECT_EQ(x.code(), 300);
    ExitCode y(16);
    y.end_environment_failure();
    EXPECT_EQ(y.code(), 0);
}

}  // namespace
}  // namespace vx
