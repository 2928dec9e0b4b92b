// The greeting: "hello" scrolls across the four digits from the right edge
// out at the left, one position per second, once after power-up; then the
// calculator takes over. It takes no keys and makes no sound.
#include "HelloScreen.h"

#include "ZorDisplay.h"

namespace {

// Four blanks lead in and five lead out; the display shows a four-character
// window starting at strIndex, so the terminating zero is never shown.
constexpr char str[15] = "    hello     ";
uint8_t strIndex = 0;
uint32_t timeToShift = 0;              // HAL_GetTick() value after which the next shift comes
constexpr uint32_t shiftDelay = 1000;  // ms between two shifts

constexpr uint8_t kWindowWidth = 4;
constexpr uint8_t kLastIndex = sizeof(str) - 1 - kWindowWidth;
static_assert(kLastIndex == 10, "the window ends on the last blank, not on the terminator");

void showWindow() {
  ZORDISPLAY_writeString(&str[strIndex]);
}

// Counted as a signed distance, so a millisecond counter that wraps during
// the greeting still gives one-second steps.
bool deadlinePassed(uint32_t now) {
  return static_cast<int32_t>(now - timeToShift) > 0;
}

}  // namespace

Screen HelloScreen(Screen prevScreen) {
  if (prevScreen != HELLO_SCREEN) {
    strIndex = 0;
    showWindow();
    timeToShift = HAL_GetTick() + shiftDelay;
  }

  if (strIndex < kLastIndex && deadlinePassed(HAL_GetTick())) {
    ++strIndex;
    showWindow();
    timeToShift = HAL_GetTick() + shiftDelay;
  }

  return strIndex == kLastIndex ? CALC_SCREEN : HELLO_SCREEN;
}
