// Power controller register fields (RM0383 5.4).
#ifndef F411_PWR_H
#define F411_PWR_H

#include <stdint.h>

namespace PWR_CR {
constexpr uint32_t DBP = 1U << 8;  // backup domain (RTC, RCC_BDCR) write access
constexpr uint32_t VOS_Pos = 14;
constexpr uint32_t VOS_Msk = 0x3U << VOS_Pos;
}  // namespace PWR_CR

namespace PWR_CSR {
constexpr uint32_t VOSRDY = 1U << 14;
}  // namespace PWR_CSR

#endif  // F411_PWR_H
