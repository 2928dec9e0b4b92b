/* Data placed where the STM32F411RE has no memory. */
#include "testimage.h"

__attribute__((section(".outside"), used)) const uint32_t misplaced[4] = {1, 2, 3, 4};

int main(void) {
  for (;;) wait_for_interrupt();
}
