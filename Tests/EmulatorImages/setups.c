/* Set-ups the chip cannot have, which the models note and the run goes on:
   SETUP 1 drives the keypad's column 0 (PA10, which the board drives) as a
   push-pull output; SETUP 2 starts the PLL from the HSI / 4, a 4 MHz VCO
   input, with PLLQ = 1. */
#include "testimage.h"

__attribute__((noinline)) void drive_keypad_column(void) {
  RCC_AHB1ENR |= 1U << 0;
  GPIOA_MODER = (GPIOA_MODER & ~(3U << 20)) | (1U << 20);
}

__attribute__((noinline)) void pll_out_of_range(void) {
  RCC_PLLCFGR = (4U << 0) | (100U << 6) | (1U << 24);
  RCC_CR |= 1U << 24;
}

int main(void) {
#if SETUP == 1
  drive_keypad_column();
#elif SETUP == 2
  pll_out_of_range();
#endif
  for (;;) wait_for_interrupt();
}
