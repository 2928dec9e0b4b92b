// Buzzer: a square-wave tone made by TIM1 channel 1 in toggle mode, started
// and stopped by the module, with timed beeps ended from the service tick.
#ifndef BUZZER_H
#define BUZZER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern bool isBuzzerTimerOn;
extern uint64_t buzzerTimeToOff;

void BUZZER_on(float freq);
void BUZZER_off(void);
void BUZZER_onForTime(float freq, uint32_t time);
void BUZZER_check(void);

#ifdef __cplusplus
}
#endif

#endif  // BUZZER_H
