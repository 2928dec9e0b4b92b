// Reset and clock control (RM0383 chapter 6).
#ifndef STM32F4XX_HAL_RCC_H
#define STM32F4XX_HAL_RCC_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets up the clock tree and opens the clock gates of the peripherals. An oscillator or the PLL
// has to be running through HAL_RCC_OscConfig before HAL_RCC_ClockConfig can select it as system
// clock. The frequency getters then serve drivers that derive their own rates, as HAL_UART_Init
// does for its baud rate. A peripheral's gate must be open before its registers are accessed.
typedef struct {
  uint32_t PLLState;   // RCC_PLL_NONE / RCC_PLL_OFF / RCC_PLL_ON
  uint32_t PLLSource;  // RCC_PLLSOURCE_HSI / RCC_PLLSOURCE_HSE
  uint32_t PLLM;       // 2 .. 63
  uint32_t PLLN;       // 50 .. 432
  // SYSCLK from the PLL is source / PLLM * PLLN / PLLP. With a 16 MHz source, M = 16, N = 336 and
  // P = 4 this gives 1 MHz, 336 MHz and then 84 MHz; PLLQ = 7 divides the same 336 MHz to 48 MHz.
  uint32_t PLLP;       // RCC_PLLP_DIVx
  uint32_t PLLQ;       // 2 .. 15
} RCC_PLLInitTypeDef;

// OscillatorType has no bit for the PLL; that request travels in PLL.PLLState instead.
typedef struct {
  uint32_t OscillatorType;       // RCC_OSCILLATORTYPE_x, ORed
  uint32_t HSEState;             // RCC_HSE_x
  uint32_t LSEState;             // RCC_LSE_x
  uint32_t HSIState;             // RCC_HSI_x
  uint32_t HSICalibrationValue;  // 0 .. 31
  uint32_t LSIState;             // RCC_LSI_x
  RCC_PLLInitTypeDef PLL;
} RCC_OscInitTypeDef;

// ClockType names the members that count, so a divider without its bit set there is not part of
// the request.
typedef struct {
  uint32_t ClockType;       // RCC_CLOCKTYPE_x, ORed
  uint32_t SYSCLKSource;    // RCC_SYSCLKSOURCE_x
  uint32_t AHBCLKDivider;   // RCC_SYSCLK_DIVx
  uint32_t APB1CLKDivider;  // RCC_HCLK_DIVx
  uint32_t APB2CLKDivider;  // RCC_HCLK_DIVx
} RCC_ClkInitTypeDef;

typedef struct {
  uint32_t PeriphClockSelection;  // RCC_PERIPHCLK_x
  uint32_t RTCClockSelection;     // RCC_RTCCLKSOURCE_x
} RCC_PeriphCLKInitTypeDef;

#define RCC_OSCILLATORTYPE_NONE 0x00000000U
#define RCC_OSCILLATORTYPE_HSE 0x00000001U
#define RCC_OSCILLATORTYPE_HSI 0x00000002U
#define RCC_OSCILLATORTYPE_LSE 0x00000004U
#define RCC_OSCILLATORTYPE_LSI 0x00000008U

#define RCC_HSE_OFF 0x00000000U
#define RCC_HSE_ON 0x00010000U      // RCC_CR.HSEON
// Contains the HSEON bit, so a mask test for RCC_HSE_ON matches bypass too; compare the whole
// value to tell them apart. The hardware accepts HSEBYP only while HSE is off.
#define RCC_HSE_BYPASS 0x00050000U  // HSEBYP | HSEON

#define RCC_LSE_OFF 0x00000000U
#define RCC_LSE_ON 0x00000001U      // RCC_BDCR.LSEON
#define RCC_LSE_BYPASS 0x00000005U  // LSEBYP | LSEON

#define RCC_HSI_OFF 0x00000000U
#define RCC_HSI_ON 0x00000001U
#define RCC_HSICALIBRATION_DEFAULT 0x10U

#define RCC_LSI_OFF 0x00000000U
#define RCC_LSI_ON 0x00000001U

// NONE is distinct from OFF and is zero, so a zeroed structure does not ask for the PLL to be
// stopped.
#define RCC_PLL_NONE 0x00000000U
#define RCC_PLL_OFF 0x00000001U
#define RCC_PLL_ON 0x00000002U

#define RCC_PLLSOURCE_HSI 0x00000000U
#define RCC_PLLSOURCE_HSE 0x00400000U  // RCC_PLLCFGR.PLLSRC

// Plain divisors, not field values: PLLCFGR holds P / 2 - 1 in bits 17:16, so a divisor of 8 is
// written as 3.
#define RCC_PLLP_DIV2 0x00000002U
#define RCC_PLLP_DIV4 0x00000004U
#define RCC_PLLP_DIV6 0x00000006U
#define RCC_PLLP_DIV8 0x00000008U

#define RCC_CLOCKTYPE_SYSCLK 0x00000001U
#define RCC_CLOCKTYPE_HCLK 0x00000002U
#define RCC_CLOCKTYPE_PCLK1 0x00000004U
#define RCC_CLOCKTYPE_PCLK2 0x00000008U

// RCC_CFGR.SW values.
#define RCC_SYSCLKSOURCE_HSI 0x00000000U
#define RCC_SYSCLKSOURCE_HSE 0x00000001U
// The switch is confirmed in SWS, two bits higher: PLLCLK (2) reads back there as 2 << 2 = 8.
#define RCC_SYSCLKSOURCE_PLLCLK 0x00000002U

// RCC_CFGR.HPRE field values, in place (bits 7:4).
#define RCC_SYSCLK_DIV1 0x00000000U
#define RCC_SYSCLK_DIV2 0x00000080U
#define RCC_SYSCLK_DIV4 0x00000090U
#define RCC_SYSCLK_DIV8 0x000000A0U
#define RCC_SYSCLK_DIV16 0x000000B0U
// There is no division by 32. Code 0xB means 16 and the next code, 0xC, means 64, so a divisor
// cannot be worked out by one uniform shift.
#define RCC_SYSCLK_DIV64 0x000000C0U
#define RCC_SYSCLK_DIV128 0x000000D0U
#define RCC_SYSCLK_DIV256 0x000000E0U
#define RCC_SYSCLK_DIV512 0x000000F0U

// RCC_CFGR.PPRE1 field values, in place (bits 12:10); PPRE2 is the same
// value shifted left by 3.
#define RCC_HCLK_DIV1 0x00000000U
// For APB2 this becomes 0x1000 << 3 = 0x8000, in bits 15:13. With any APB divisor other than 1,
// the timers on that bus are by default clocked at twice PCLK.
#define RCC_HCLK_DIV2 0x00001000U
#define RCC_HCLK_DIV4 0x00001400U
#define RCC_HCLK_DIV8 0x00001800U
#define RCC_HCLK_DIV16 0x00001C00U

#define RCC_PERIPHCLK_I2S 0x00000001U
#define RCC_PERIPHCLK_RTC 0x00000002U

// RCC_BDCR.RTCSEL values, in place (bits 9:8).
#define RCC_RTCCLKSOURCE_NO_CLK 0x00000000U
// Once RTCSEL holds a clock source, the hardware changes it only after a backup domain reset.
#define RCC_RTCCLKSOURCE_LSE 0x00000100U
#define RCC_RTCCLKSOURCE_LSI 0x00000200U

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct);
// FLatency must suit the new HCLK: flash wait states have to go up before the clock rises, and may
// come down only after it has fallen.
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency);
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit);
uint32_t HAL_RCC_GetSysClockFreq(void);
// HAL_UART_Init reads this for USART2 and the PCLK2 getter for USART1 and USART6. It does so once,
// so a later bus clock change requires initialising the UART again.
uint32_t HAL_RCC_GetPCLK1Freq(void);
uint32_t HAL_RCC_GetPCLK2Freq(void);

// Peripheral clock gates: set the enable bit, then read the register back so
// that the clock is running before the next access (RM0383 6.3.9 ff.).
static inline void RCC_EnableClockBit(chip_reg32_t* enableRegister, uint32_t bit) {
  *enableRegister |= bit;
  (void)*enableRegister;
}

#define __HAL_RCC_GPIOA_CLK_ENABLE() RCC_EnableClockBit(&RCC->AHB1ENR, 1UL << 0)
#define __HAL_RCC_GPIOB_CLK_ENABLE() RCC_EnableClockBit(&RCC->AHB1ENR, 1UL << 1)
#define __HAL_RCC_GPIOC_CLK_ENABLE() RCC_EnableClockBit(&RCC->AHB1ENR, 1UL << 2)
// Bit 7 follows from the port letter, A being bit 0.
#define __HAL_RCC_GPIOH_CLK_ENABLE() RCC_EnableClockBit(&RCC->AHB1ENR, 1UL << 7)
#define __HAL_RCC_DMA2_CLK_ENABLE() RCC_EnableClockBit(&RCC->AHB1ENR, 1UL << 22)
#define __HAL_RCC_USART2_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB1ENR, 1UL << 17)
#define __HAL_RCC_I2C1_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB1ENR, 1UL << 21)
// Needed before any access to PWR, including voltage scaling and the backup domain access.
#define __HAL_RCC_PWR_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB1ENR, 1UL << 28)
#define __HAL_RCC_TIM1_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB2ENR, 1UL << 0)
#define __HAL_RCC_ADC1_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB2ENR, 1UL << 8)
// EXTI line routing sits in the SYSCFG registers, so this gate must be open before a pin interrupt
// is set up.
#define __HAL_RCC_SYSCFG_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB2ENR, 1UL << 14)
#define __HAL_RCC_TIM11_CLK_ENABLE() RCC_EnableClockBit(&RCC->APB2ENR, 1UL << 18)
// RCC_BDCR.RTCEN (RM0383 6.3.20); the backup domain must be writable.
#define __HAL_RCC_RTC_ENABLE() (RCC->BDCR |= (1UL << 15))

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_RCC_H
