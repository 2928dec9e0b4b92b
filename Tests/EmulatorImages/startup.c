/* Reset path and vector table of the emulator's test images: the data
   copied, the zeroed data cleared, then main. Handlers that an image does
   not define are Default_Handler; IRQ 19 has no entry at all. */
#include <stdint.h>

#include "testimage.h"

extern uint32_t _estack, _sidata, _sdata, _edata, _sbss, _ebss;
int main(void);

void Default_Handler(void) {
  for (;;) {
  }
}

void Reset_Handler(void) {
  const uint32_t* from = &_sidata;
  for (uint32_t* to = &_sdata; to < &_edata;) *to++ = *from++;
  for (uint32_t* to = &_sbss; to < &_ebss;) *to++ = 0;
  main();
  for (;;) {
  }
}

#define HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")));
HANDLER(NMI_Handler)
HANDLER(HardFault_Handler)
HANDLER(SVC_Handler)
HANDLER(PendSV_Handler)
HANDLER(SysTick_Handler)
HANDLER(EXTI15_10_IRQHandler)
HANDLER(TIM1_BRK_TIM9_IRQHandler)
HANDLER(TIM1_UP_TIM10_IRQHandler)
HANDLER(TIM1_TRG_COM_TIM11_IRQHandler)
HANDLER(DMA2_Stream0_IRQHandler)

#ifdef BAD_STACK_POINTER
#define INITIAL_SP 0x10010000U /* no SRAM there on this chip */
#else
#define INITIAL_SP ((uint32_t)&_estack)
#endif

__attribute__((section(".isr_vector"), used)) const uint32_t vectors[16 + 86] = {
    [0] = INITIAL_SP,
    [1] = (uint32_t)Reset_Handler,
    [2] = (uint32_t)NMI_Handler,
    [3] = (uint32_t)HardFault_Handler,
    [11] = (uint32_t)SVC_Handler,
    [14] = (uint32_t)PendSV_Handler,
    [15] = (uint32_t)SysTick_Handler,
    [16 + 6] = (uint32_t)Default_Handler,
    [16 + 24] = (uint32_t)TIM1_BRK_TIM9_IRQHandler,
    [16 + 25] = (uint32_t)TIM1_UP_TIM10_IRQHandler,
    [16 + 26] = (uint32_t)TIM1_TRG_COM_TIM11_IRQHandler,
    [16 + 40] = (uint32_t)EXTI15_10_IRQHandler,
    [16 + 56] = (uint32_t)DMA2_Stream0_IRQHandler,
};
