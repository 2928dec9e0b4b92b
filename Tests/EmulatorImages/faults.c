/* One way for a program to go wrong, chosen by FAULT when built; each in a
   function of its own so that the report can name it. */
#include "testimage.h"

__attribute__((noinline)) void read_unmapped(void) { (void)REG(0x60000000U); }

__attribute__((noinline)) void undefined_instruction(void) { __asm volatile(".short 0xde00"); }

__attribute__((noinline)) void jump_unmapped(void) { ((void (*)(void))0x70000001U)(); }

__attribute__((noinline)) void write_flash(void) { REG(0x08010000U) = 1U; }

__attribute__((noinline)) void irq_without_handler(void) {
  enable_irq(19);
  pend_irq(19);
}

__attribute__((noinline)) void unexpected_irq(void) {
  enable_irq(6);
  pend_irq(6);
}

__attribute__((noinline)) void port_clock_off(void) { GPIOA_MODER = 0x00000400U; }

__attribute__((noinline)) void stuck_masked(void) {
  disable_interrupts();
  for (;;) {
  }
}

/* 100 MHz from the PLL (HSI / 8 * 100 / 2) with the flash still at 0 wait
   states. */
__attribute__((noinline)) void overclock_flash(void) {
  RCC_PLLCFGR = (8U << 0) | (100U << 6) | (0U << 16) | (4U << 24);
  RCC_CR |= 1U << 24;
  RCC_CFGR = (RCC_CFGR & ~3U) | 2U;
}

/* Floating point before CP10 and CP11 are granted, with SysTick running:
   the first interrupt stacks an FP context the core may not have. */
__attribute__((noinline)) void float_without_access(void) {
  STK_LOAD = 99;
  STK_VAL = 0;
  STK_CTRL = 7;
  volatile float x = 1.5f;
  for (int i = 0; i < 1000; ++i) x = x * 1.01f;
}

int main(void) {
#if FAULT == 1
  read_unmapped();
#elif FAULT == 2
  undefined_instruction();
#elif FAULT == 3
  jump_unmapped();
#elif FAULT == 4
  write_flash();
#elif FAULT == 5
  irq_without_handler();
#elif FAULT == 6
  unexpected_irq();
#elif FAULT == 7
  port_clock_off();
#elif FAULT == 8
  stuck_masked();
#elif FAULT == 9
  overclock_flash();
#elif FAULT == 10
  float_without_access();
#endif
  for (;;) wait_for_interrupt();
}
