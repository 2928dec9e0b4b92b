// Reset and clock control register fields (RM0383 6.3).
#ifndef F411_RCC_H
#define F411_RCC_H

#include <stdint.h>

namespace RCC_CR {
constexpr uint32_t HSION = 1U << 0;
constexpr uint32_t HSIRDY = 1U << 1;
constexpr uint32_t HSITRIM_Pos = 3;
constexpr uint32_t HSITRIM_Msk = 0x1FU << HSITRIM_Pos;
constexpr uint32_t HSEON = 1U << 16;
constexpr uint32_t HSERDY = 1U << 17;
constexpr uint32_t HSEBYP = 1U << 18;
constexpr uint32_t CSSON = 1U << 19;
constexpr uint32_t PLLON = 1U << 24;
constexpr uint32_t PLLRDY = 1U << 25;
constexpr uint32_t PLLI2SON = 1U << 26;
constexpr uint32_t PLLI2SRDY = 1U << 27;
constexpr uint32_t HSICAL_Pos = 8;
constexpr uint32_t HSICAL_Msk = 0xFFU << HSICAL_Pos;
constexpr uint32_t RESET_VALUE = 0x00000081U;  // HSION, HSITRIM = 16 (RM0383 6.3.1)
}  // namespace RCC_CR

namespace RCC_PLLCFGR {
constexpr uint32_t PLLM_Pos = 0;
constexpr uint32_t PLLM_Msk = 0x3FU << PLLM_Pos;
constexpr uint32_t PLLN_Pos = 6;
constexpr uint32_t PLLN_Msk = 0x1FFU << PLLN_Pos;
constexpr uint32_t PLLP_Pos = 16;
constexpr uint32_t PLLP_Msk = 0x3U << PLLP_Pos;  // 00: /2, 01: /4, 10: /6, 11: /8
constexpr uint32_t PLLSRC = 1U << 22;
constexpr uint32_t PLLQ_Pos = 24;
constexpr uint32_t PLLQ_Msk = 0xFU << PLLQ_Pos;
constexpr uint32_t RESET_VALUE = 0x24003010U;  // RM0383 6.3.2
// Ranges of the main PLL (RM0383 6.3.2): the VCO input (HSI or HSE / PLLM)
// 1 to 2 MHz, the VCO output (input x PLLN) 100 to 432 MHz.
constexpr uint32_t PLLM_MIN = 2;
constexpr uint32_t PLLM_MAX = 63;
constexpr uint32_t PLLN_MIN = 50;
constexpr uint32_t PLLN_MAX = 432;
constexpr uint32_t PLLQ_MIN = 2;
constexpr uint32_t PLLQ_MAX = 15;
constexpr uint32_t VCO_INPUT_MIN_HZ = 1000000U;
constexpr uint32_t VCO_INPUT_MAX_HZ = 2000000U;
constexpr uint32_t VCO_OUTPUT_MIN_HZ = 100000000U;
constexpr uint32_t VCO_OUTPUT_MAX_HZ = 432000000U;
}  // namespace RCC_PLLCFGR

namespace RCC_CFGR {
constexpr uint32_t SW_Pos = 0;
constexpr uint32_t SW_Msk = 0x3U << SW_Pos;
constexpr uint32_t SWS_Pos = 2;
constexpr uint32_t SWS_Msk = 0x3U << SWS_Pos;
constexpr uint32_t HPRE_Pos = 4;
constexpr uint32_t HPRE_Msk = 0xFU << HPRE_Pos;
constexpr uint32_t PPRE1_Pos = 10;
constexpr uint32_t PPRE1_Msk = 0x7U << PPRE1_Pos;
constexpr uint32_t PPRE2_Pos = 13;
constexpr uint32_t PPRE2_Msk = 0x7U << PPRE2_Pos;
constexpr uint32_t RTCPRE_Pos = 16;
constexpr uint32_t RTCPRE_Msk = 0x1FU << RTCPRE_Pos;
constexpr uint32_t RESERVED_Msk = 0x3U << 8;  // bits 9:8
// SW and SWS codes: 00 HSI, 01 HSE, 10 PLL.
constexpr uint32_t SW_HSI = 0x0U;
constexpr uint32_t SW_HSE = 0x1U;
constexpr uint32_t SW_PLL = 0x2U;
}  // namespace RCC_CFGR

namespace RCC_CIR {                         // RM0383 6.3.4
constexpr uint32_t RDYIE_Msk = 0x3FU << 8;  // LSIRDYIE .. PLLI2SRDYIE
}  // namespace RCC_CIR

// Writable bits of the peripheral reset and clock enable registers, the
// peripherals of the STM32F411 (RM0383 6.3.5 to 6.3.12), and the reset
// values of the low-power enables (6.3.13 to 6.3.16).
// The clock enables of the blocks the board uses, by position (RM0383
// 6.3.9, 6.3.11, 6.3.12).
namespace RCC_AHB1ENR {
constexpr uint32_t GPIOAEN_Pos = 0;
constexpr uint32_t GPIOBEN_Pos = 1;
constexpr uint32_t GPIOCEN_Pos = 2;
constexpr uint32_t GPIOHEN_Pos = 7;
constexpr uint32_t DMA2EN_Pos = 22;
constexpr uint32_t WRITABLE_Msk = 0x0060109FU;  // DMA2, DMA1, CRC, GPIOH, GPIOE..A
}  // namespace RCC_AHB1ENR
namespace RCC_AHB2ENR {
constexpr uint32_t WRITABLE_Msk = 0x00000080U;  // OTGFS
}  // namespace RCC_AHB2ENR
namespace RCC_LPENR {
constexpr uint32_t AHB1_RESET_VALUE = 0x0061900FU;
constexpr uint32_t AHB2_RESET_VALUE = 0x00000080U;
constexpr uint32_t APB1_RESET_VALUE = 0x10E2C80FU;
constexpr uint32_t APB2_RESET_VALUE = 0x00077930U;
}  // namespace RCC_LPENR

namespace RCC_APB1ENR {
constexpr uint32_t USART2EN_Pos = 17;
constexpr uint32_t I2C1EN_Pos = 21;
constexpr uint32_t PWREN_Pos = 28;
constexpr uint32_t PWREN = 1U << PWREN_Pos;
constexpr uint32_t WRITABLE_Msk = 0x10E2C80FU;  // PWR, I2C3..1, USART2, SPI3, SPI2, WWDG, TIM5..2
}  // namespace RCC_APB1ENR

namespace RCC_APB2ENR {
constexpr uint32_t TIM1EN_Pos = 0;
constexpr uint32_t ADC1EN_Pos = 8;
constexpr uint32_t SYSCFGEN_Pos = 14;
constexpr uint32_t SYSCFGEN = 1U << SYSCFGEN_Pos;
constexpr uint32_t TIM11EN_Pos = 18;
constexpr uint32_t WRITABLE_Msk =
    0x00177931U;  // TIM11..9, SPI5, SYSCFG, SPI4, SPI1, SDIO, ADC1, USART6, USART1, TIM1
}  // namespace RCC_APB2ENR

namespace RCC_BDCR {
constexpr uint32_t LSEON = 1U << 0;
constexpr uint32_t LSERDY = 1U << 1;
constexpr uint32_t LSEBYP = 1U << 2;
constexpr uint32_t LSEMOD = 1U << 3;
constexpr uint32_t RTCSEL_Pos = 8;
constexpr uint32_t RTCSEL_Msk = 0x3U << RTCSEL_Pos;
constexpr uint32_t RTCEN = 1U << 15;
constexpr uint32_t BDRST = 1U << 16;
}  // namespace RCC_BDCR

namespace RCC_CSR {
constexpr uint32_t LSION = 1U << 0;
constexpr uint32_t LSIRDY = 1U << 1;
constexpr uint32_t RMVF = 1U << 24;
constexpr uint32_t RESET_FLAGS_Msk = 0xFFU << 24;
constexpr uint32_t RESET_VALUE = 0x0E000000U;  // BORRSTF, PINRSTF, PORRSTF after power-on
}  // namespace RCC_CSR

namespace RCC_SSCGR {  // RM0383 6.3.21
constexpr uint32_t WRITABLE_Msk = 0xCFFFFFFFU;
constexpr uint32_t SSCGEN = 1U << 31;
}  // namespace RCC_SSCGR

namespace RCC_PLLI2SCFGR {  // RM0383 6.3.22
constexpr uint32_t WRITABLE_Msk = 0x70007FFFU;
constexpr uint32_t RESET_VALUE = 0x24003000U;
}  // namespace RCC_PLLI2SCFGR

namespace RCC_DCKCFGR {  // RM0383 6.3.23
constexpr uint32_t TIMPRE = 1U << 24;
}  // namespace RCC_DCKCFGR

// The highest clocks of the system and of the two peripheral buses (RM0383
// 6.2: SYSCLK and AHB 100 MHz, APB1 50 MHz, APB2 100 MHz).
namespace RCC_LIMITS {
constexpr uint32_t SYSCLK_MAX_HZ = 100000000U;
constexpr uint32_t PCLK1_MAX_HZ = 50000000U;
constexpr uint32_t PCLK2_MAX_HZ = 100000000U;
}  // namespace RCC_LIMITS

#endif  // F411_RCC_H
