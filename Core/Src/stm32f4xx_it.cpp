// Interrupt and exception handlers. Every interrupt runs at priority 0, so
// none preempts another. Unexpected interrupts go to Default_Handler in the
// vector table's start-up code.
#include "main.h"

extern "C" {

void NMI_Handler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void SVC_Handler(void);
void DebugMon_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void);
void TIM1_BRK_TIM9_IRQHandler(void);
void TIM1_UP_TIM10_IRQHandler(void);
void TIM1_TRG_COM_TIM11_IRQHandler(void);
void DMA2_Stream0_IRQHandler(void);

// A processor fault has no recovery: stop here, where a debugger finds it.
void NMI_Handler(void) {
  for (;;) {
    __NOP();
  }
}

void HardFault_Handler(void) {
  for (;;) {
    __NOP();
  }
}

void MemManage_Handler(void) {
  for (;;) {
    __NOP();
  }
}

void BusFault_Handler(void) {
  for (;;) {
    __NOP();
  }
}

void UsageFault_Handler(void) {
  for (;;) {
    __NOP();
  }
}

void SVC_Handler(void) {}

void DebugMon_Handler(void) {}

void PendSV_Handler(void) {}

// The chip library's millisecond counter behind HAL_GetTick and HAL_Delay.
void SysTick_Handler(void) {
  HAL_IncTick();
}

// TIM1 enables no interrupt, so its lines find nothing to do.
void TIM1_BRK_TIM9_IRQHandler(void) {
  HAL_TIM_IRQHandler(&htim1);
}

void TIM1_UP_TIM10_IRQHandler(void) {
  HAL_TIM_IRQHandler(&htim1);
}

// Shared by TIM1's trigger and commutation events and TIM11's update, which
// runs the service tick (HAL_TIM_PeriodElapsedCallback).
void TIM1_TRG_COM_TIM11_IRQHandler(void) {
  HAL_TIM_IRQHandler(&htim1);
  HAL_TIM_IRQHandler(&htim11);
}

// End of the ADC's transfer; the readings are polled by the next tick.
void DMA2_Stream0_IRQHandler(void) {
  HAL_DMA_IRQHandler(&hdma_adc1);
}

}  // extern "C"
