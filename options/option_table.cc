// The option table as a span, and options as the help writes them.
#include "options/option_table.h"

namespace vx {

std::span<const OptionEntry> option_table() { return kOptions; }

std::string option_written(const OptionEntry& e) {
    std::string s = "-";
    s += e.letters;
    if (e.mark != 0) s += e.mark;
    return s;
}

}  // namespace vx
