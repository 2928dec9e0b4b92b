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
// SW and SWS codes: 00 HSI, 01 HSE, 10 PLL.
constexpr uint32_t SW_HSI = 0x0U;
constexpr uint32_t SW_HSE = 0x1U;
constexpr uint32_t SW_PLL = 0x2U;
}  // namespace RCC_CFGR

namespace RCC_APB1ENR {
constexpr uint32_t PWREN = 1U << 28;
}  // namespace RCC_APB1ENR

namespace RCC_APB2ENR {
constexpr uint32_t SYSCFGEN = 1U << 14;
}  // namespace RCC_APB2ENR

namespace RCC_BDCR {
constexpr uint32_t LSEON = 1U << 0;
constexpr uint32_t LSERDY = 1U << 1;
constexpr uint32_t LSEBYP = 1U << 2;
constexpr uint32_t RTCSEL_Pos = 8;
constexpr uint32_t RTCSEL_Msk = 0x3U << RTCSEL_Pos;
constexpr uint32_t RTCEN = 1U << 15;
constexpr uint32_t BDRST = 1U << 16;
}  // namespace RCC_BDCR

namespace RCC_CSR {
constexpr uint32_t LSION = 1U << 0;
constexpr uint32_t LSIRDY = 1U << 1;
}  // namespace RCC_CSR

#endif  // F411_RCC_H
