// The -z/-Z notes on the speaker.
#include "console/sound.h"

#include "console/console_settings.h"

namespace vx {

// A key-pending test after each note, as a DOS program makes to let a break
// be noticed, is not needed: the break signals arrive by themselves.
int play_sounds(platform::Terminal* terminal, platform::Clock& clock, const List& sounds) {
    if (sounds.empty()) return 0;
    int previous = 0;
    for (const ListNode& note : sounds) {
        const int frequency = note_frequency(note);
        if (terminal != nullptr) {
            if (frequency == 0 || frequency == previous) terminal->tone_off();
            if (frequency != 0) terminal->tone_on(frequency);
        }
        previous = frequency;
        clock.sleep_ms(note_duration(note));
    }
    if (terminal != nullptr) terminal->tone_off();
    return 1;
}

}  // namespace vx
