// The -z/-Z notes on the speaker.
#pragma once

#include "base/list.h"
#include "platform/terminal.h"

namespace vx {

// Plays the notes of the sound list in order (see note_frequency): a rest
// for frequency 0, the speaker off between two equal notes so that they
// are heard apart, and off at the end. Every note takes its duration in
// milliseconds through the clock, with or without a speaker or terminal; a
// negative duration takes none. 0 for an empty list, else 1.
int play_sounds(platform::Terminal* terminal, platform::Clock& clock, const List& sounds);

}  // namespace vx
