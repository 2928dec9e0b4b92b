// Configuration of the chip library for this board.
#ifndef STM32F4XX_HAL_CONF_H
#define STM32F4XX_HAL_CONF_H

#define HAL_MODULE_ENABLED
#define HAL_ADC_MODULE_ENABLED
#define HAL_I2C_MODULE_ENABLED
#define HAL_RTC_MODULE_ENABLED
#define HAL_TIM_MODULE_ENABLED
#define HAL_UART_MODULE_ENABLED
#define HAL_GPIO_MODULE_ENABLED
#define HAL_EXTI_MODULE_ENABLED
#define HAL_DMA_MODULE_ENABLED
#define HAL_RCC_MODULE_ENABLED
#define HAL_FLASH_MODULE_ENABLED
#define HAL_PWR_MODULE_ENABLED
#define HAL_CORTEX_MODULE_ENABLED

// Gives the library the board's clock, supply and feature settings at compile time. They stand
// above the includes because an #if in a module header sees only what is already defined. This
// value serves clock calculations and starts no oscillator.
#define HSE_VALUE 8000000U              // Hz; the external oscillator is not fitted
#define HSE_STARTUP_TIMEOUT 100U        // ms
#define HSI_VALUE 16000000U             // Hz
#define LSI_VALUE 32000U                // Hz
// 32768 is 2^15, so RTC prescalers of 128 and 256 divide it down to exactly 1 Hz.
#define LSE_VALUE 32768U                // Hz, the RTC crystal
#define LSE_STARTUP_TIMEOUT 5000U       // ms
#define EXTERNAL_CLOCK_VALUE 12288000U  // Hz, I2S external clock input
#define VDD_VALUE 3300U                 // mV
// Priority 0 lets the millisecond tick interrupt handlers of lower urgency, so HAL_GetTick still
// advances during them and timeouts there can expire.
#define TICK_INT_PRIORITY 0U            // SysTick priority: the highest
#define USE_RTOS 0U
#define PREFETCH_ENABLE 1U
#define INSTRUCTION_CACHE_ENABLE 1U
#define DATA_CACHE_ENABLE 1U

// With 0, callbacks are fixed function names that the application redefines, not pointers stored
// in a handle; the timer and UART handles have no members for such pointers.
#define USE_HAL_ADC_REGISTER_CALLBACKS 0U
#define USE_HAL_DMA_REGISTER_CALLBACKS 0U
#define USE_HAL_I2C_REGISTER_CALLBACKS 0U
#define USE_HAL_RTC_REGISTER_CALLBACKS 0U
#define USE_HAL_TIM_REGISTER_CALLBACKS 0U
#define USE_HAL_UART_REGISTER_CALLBACKS 0U

#ifdef HAL_RCC_MODULE_ENABLED
#include "stm32f4xx_hal_rcc.h"
#endif
#ifdef HAL_EXTI_MODULE_ENABLED
#include "stm32f4xx_hal_exti.h"
#endif
#ifdef HAL_GPIO_MODULE_ENABLED
#include "stm32f4xx_hal_gpio.h"
#endif
#ifdef HAL_DMA_MODULE_ENABLED
#include "stm32f4xx_hal_dma.h"
#endif
#ifdef HAL_CORTEX_MODULE_ENABLED
#include "stm32f4xx_hal_cortex.h"
#endif
#ifdef HAL_ADC_MODULE_ENABLED
#include "stm32f4xx_hal_adc.h"
#endif
#ifdef HAL_FLASH_MODULE_ENABLED
#include "stm32f4xx_hal_flash.h"
#endif
#ifdef HAL_I2C_MODULE_ENABLED
#include "stm32f4xx_hal_i2c.h"
#endif
#ifdef HAL_PWR_MODULE_ENABLED
#include "stm32f4xx_hal_pwr.h"
#endif
#ifdef HAL_RTC_MODULE_ENABLED
#include "stm32f4xx_hal_rtc.h"
#endif
#ifdef HAL_TIM_MODULE_ENABLED
#include "stm32f4xx_hal_tim.h"
#endif
#ifdef HAL_UART_MODULE_ENABLED
#include "stm32f4xx_hal_uart.h"
#endif

#endif  // STM32F4XX_HAL_CONF_H
