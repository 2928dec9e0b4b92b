// Stand-ins for what the screen modules import (display, buzzer, key events,
// selector, settings, millisecond counter). They keep what a person would
// see and hear: four characters with their points, and the beeps started.
#ifndef TESTS_SCREENS_SCREENFAKES_H
#define TESTS_SCREENS_SCREENFAKES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace fakes {

struct Beep {
  float frequency;    // Hz; 0 is silent
  uint32_t duration;  // ms
  bool operator==(const Beep& other) const {
    return frequency == other.frequency && duration == other.duration;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Beep& beep) {
  return out << beep.frequency << "@" << beep.duration;
}

// Puts everything back to power-up: settings at their defaults, selectors at
// position 0, display "8888" without points, no beeps, tick 0.
void reset();

// The display as the scenario files write it: one character per digit, "."
// after a digit whose point is lit, e.g. "0.101".
std::string shown();

// Bit p set when position p was written since the last clearWritten().
uint8_t written();
void clearWritten();

// Beeps started since the last takeBeeps(), in order.
std::vector<Beep> takeBeeps();

void setSelector(uint8_t position);  // RES2
void setTick(uint32_t ms);
uint32_t tick();

}  // namespace fakes

#endif  // TESTS_SCREENS_SCREENFAKES_H
