// Run settings from the option store.
#include "engine/settings.h"

#include "engine/line_reader.h"

namespace vx {

void take_line_width(const List& number_options) {
    List j = filter_letter(number_options, 'j');
    for (std::int16_t k = 19; k >= 10; --k) {
        if (list_has_value(j, k)) {
            max_line_width = static_cast<std::int16_t>(2978 * (k - 9));
            break;
        }
    }
    const std::int16_t smallest = list_extreme(j, false);
    if (smallest < 0) max_line_width = static_cast<std::int16_t>(-smallest);
}

RunSettings take_settings(const OptionStore& store, const Words&, std::size_t) {
    RunSettings s;
    s.colon_lines = filter_letter(store.string_options, ':');
    List c = filter_letter(store.number_options, 'c');
    for (std::int16_t v = 2; v >= 0; --v) {
        if (list_has_value(c, v)) {
            s.path_mode = v;
            break;
        }
    }
    return s;
}

}  // namespace vx
