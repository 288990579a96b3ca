// The one table of the options as the help shows them: letters, value
// mark, description and the DOS-only mark. The help's option list and the
// manual page are both made from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vx {

struct OptionEntry {
    std::string_view letters;      // "a", "hH", "`": the letter or letters after the dash
    char mark;                     // '#' a number, '*' a text, '?' a number after a char, 0 none
    bool dos_only;                 // works only on the DOS console: '+' before the description
    std::string_view description;  // lines separated by '\n', continuation lines unindented
};

// The 75 entries in the order of the help's option list.
std::span<const OptionEntry> option_table();

// The option as written in the list: a dash, the letters, the mark.
std::string option_written(const OptionEntry& e);

}  // namespace vx
