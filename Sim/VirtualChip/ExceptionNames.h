// Names of the exceptions and of their handlers, as in the STM32F411's
// vector table (RM0383 table 37).
#pragma once

namespace vchip {

// "SysTick", "TIM1_TRG_COM_TIM11_IRQn (IRQ 26)", ...
const char* exceptionName(int exception);
// "SysTick_Handler", "TIM1_TRG_COM_TIM11_IRQHandler", ...
const char* exceptionHandlerName(int exception);

}  // namespace vchip
