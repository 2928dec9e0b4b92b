// Processor instructions that the firmware and the chip library call as
// functions, so that firmware objects import the same symbols whether they
// run on the chip or on the host's native core. Built for the chip only.
#include "f411_core.h"
#include "stm32f4xx_hal.h"

extern "C" {

// The memory clobbers keep the compiler from moving loads and stores across
// a change of the interrupt mask or a barrier.
void __disable_irq(void) {
  __asm volatile("cpsid i" ::: "memory");
}

void __enable_irq(void) {
  __asm volatile("cpsie i" ::: "memory");
}

void __NOP(void) {
  __asm volatile("nop");
}

// Sleeps until an interrupt is pending (taken or, with PRIMASK set, not).
void __WFI(void) {
  __asm volatile("wfi" ::: "memory");
}

void CHIP_DSB(void) {
  __asm volatile("dsb 0xF" ::: "memory");
}

void CHIP_ISB(void) {
  __asm volatile("isb 0xF" ::: "memory");
}

}  // extern "C"
