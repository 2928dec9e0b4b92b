/* Reads a register no model serves: TIM2's counter. */
#include "testimage.h"

__attribute__((naked, noinline)) uint32_t read_tim2_counter(void) {
  __asm volatile(
      "ldr r1, =0x40000024\n"
      "ldr r0, [r1]\n"
      "bx lr\n"
      ".ltorg\n");
}

volatile uint32_t counter;

int main(void) {
  counter = read_tim2_counter();
  for (;;) wait_for_interrupt();
}
