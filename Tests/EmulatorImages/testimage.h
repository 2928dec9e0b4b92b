/* Registers and helpers the emulator's test images use (addresses from
   RM0383 and PM0214). */
#ifndef TESTIMAGE_H
#define TESTIMAGE_H

#include <stdint.h>

/* The macros turn fixed addresses into volatile accesses, so the compiler keeps each read and
   write, and the inline helpers build on them to enable, pend and mask interrupts. */
#define REG(address) (*(volatile uint32_t*)(address))
#define REG8(address) (*(volatile uint8_t*)(address))

#define STK_CTRL REG(0xE000E010U)
#define STK_LOAD REG(0xE000E014U)
#define STK_VAL REG(0xE000E018U)
#define NVIC_ISER(n) REG(0xE000E100U + 4U * (n))
#define NVIC_ISPR(n) REG(0xE000E200U + 4U * (n))
/* One byte per interrupt, so a priority is set without touching its neighbours. */
#define NVIC_IPR8(irq) REG8(0xE000E400U + (irq))
#define SCB_ICSR REG(0xE000ED04U)
#define SCB_AIRCR REG(0xE000ED0CU)
#define SCB_SHPR3 REG(0xE000ED20U)
#define SCB_CPACR REG(0xE000ED88U)

#define RCC_CR REG(0x40023800U)
#define RCC_PLLCFGR REG(0x40023804U)
#define RCC_CFGR REG(0x40023808U)
#define RCC_AHB1ENR REG(0x40023830U)
#define GPIOA_MODER REG(0x40020000U)

static inline void enable_irq(unsigned irq) {
  /* A plain write suffices, as zero bits change nothing here. IRQ 56 gives register 1, bit 24. */
  NVIC_ISER(irq / 32U) = 1U << (irq % 32U);
}
static inline void pend_irq(unsigned irq) {
  NVIC_ISPR(irq / 32U) = 1U << (irq % 32U);
}
static inline void disable_interrupts(void) {
  __asm volatile("cpsid i" ::: "memory");
}
static inline void enable_interrupts(void) {
  __asm volatile("cpsie i" ::: "memory");
}
static inline void wait_for_interrupt(void) {
  __asm volatile("wfi" ::: "memory");
}
/* Returns the exception number, not the IRQ number: 42 inside the handler of IRQ 26. */
static inline uint32_t active_exception(void) {
  uint32_t ipsr;
  __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  return ipsr;
}
static inline uint32_t link_register(void) {
  uint32_t lr;
  __asm volatile("mov %0, lr" : "=r"(lr));
  return lr;
}

#endif
