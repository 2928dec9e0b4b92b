/* Time without instructions: 500 SysTicks asleep in WFI, 500 more waited
   for in a busy loop, then a stop with interrupts masked. */
#include "testimage.h"

volatile uint32_t ticks;
volatile uint32_t asleepUntil;
volatile uint32_t busyUntil;

void SysTick_Handler(void) { ++ticks; }

__attribute__((noinline)) void stop_here(void) {
  disable_interrupts();
  for (;;) {
  }
}

int main(void) {
  STK_LOAD = 16000U - 1U; /* 1 ms at the 16 MHz HSI */
  STK_VAL = 0;
  STK_CTRL = 7;
  while (ticks < 500U) wait_for_interrupt();
  asleepUntil = ticks;
  while (ticks < 1000U) {
  }
  busyUntil = ticks;
  stop_here();
  return 0;
}
