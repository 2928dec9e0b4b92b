// Buzzer. TIM1 counts at 2 MHz (100 MHz / (PSC 49 + 1)) and toggles its
// channel-1 output on PA8 once per counter period, so the tone is
// 1,000,000 / (ARR + 1) Hz; the module picks ARR and switches the channel.
// A timed beep is ended by BUZZER_check from the service tick.
#include "Buzzer.h"

#include <atomic>

#include "main.h"

bool isBuzzerTimerOn = false;
uint64_t buzzerTimeToOff = 0;

namespace {

constexpr double kHalfPeriodsPerSecond = 1000000.0;  // toggles per second at ARR = 0
constexpr uint32_t kLongestPeriod = 0xFFFF;          // ARR is 16 bits (RM0383 12.4.12)

// Truncated toward zero, as the timer takes whole counts. A frequency below
// about 15.3 Hz would need a period beyond ARR: it gets the lowest tone that
// fits instead of a wrapped, arbitrary one.
uint32_t periodOf(float freq) {
  const double period = (1.0 / static_cast<double>(freq)) * kHalfPeriodsPerSecond;
  return period >= static_cast<double>(kLongestPeriod) ? kLongestPeriod : static_cast<uint32_t>(period);
}

}  // namespace

// Only a positive frequency makes a tone; zero (and anything that is not a
// frequency: negative, NaN) is silence, so the period is never computed from
// a value that has none.
void BUZZER_on(float freq) {
  if (!(freq > 0.0F)) {
    HAL_TIM_OC_Stop(&htim1, TIM_CHANNEL_1);
    return;
  }
  // Preloaded: a running tone changes at the next counter overflow.
  TIM1->ARR = periodOf(freq);
  HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1);  // busy while a tone runs: the new period still applies
}

void BUZZER_off(void) {
  HAL_TIM_OC_Stop(&htim1, TIM_CHANNEL_1);
}

// The tick reads the flag first and the deadline only when the flag is set,
// so the deadline is stored before the flag is raised; the signal fence keeps
// the compiler from swapping the two stores (the tick is an interrupt of this
// same thread of execution).
void BUZZER_onForTime(float freq, uint32_t time) {
  BUZZER_on(freq);
  const uint32_t deadline = HAL_GetTick() + time;  // wraps modulo 2^32, like the counter
  buzzerTimeToOff = deadline;
  std::atomic_signal_fence(std::memory_order_release);
  isBuzzerTimerOn = true;
}

void BUZZER_check(void) {
  if (!isBuzzerTimerOn) return;
  const uint64_t now = HAL_GetTick();
  if (now < buzzerTimeToOff) return;
  isBuzzerTimerOn = false;
  buzzerTimeToOff = 0;
  BUZZER_off();
}
