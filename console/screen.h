// The screen actions of the -& values 6 to 12, as ANSI sequences on the
// terminal.
#pragma once

#include <string>

#include "console/console_settings.h"
#include "platform/terminal.h"

namespace vx {

// The bytes of the actions, in their order: the cursor to column and row
// when both are above 0 and inside a screen of that size, clear to the end
// of the line, delete lines, insert lines, clear the screen. A screen mode
// has no effect on a terminal. Deleting or inserting more lines than the
// screen has changes nothing more, so the count stops there.
std::string screen_action_bytes(const ConsoleActions& actions, platform::TerminalSize size);

// Does the screen actions once at a run's set-up; nothing without a
// terminal (null).
void do_screen_actions(platform::Terminal* terminal, const ConsoleActions& actions);

// Whether the values ask for any screen action at all (the cursor, when it
// moves, is checked against the screen's size only then).
bool has_screen_actions(const ConsoleActions& actions);

}  // namespace vx
