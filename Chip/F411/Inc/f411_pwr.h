// Power controller register fields (RM0383 5.4).
#ifndef F411_PWR_H
#define F411_PWR_H

#include <stdint.h>

namespace PWR_CR {
constexpr uint32_t CWUF = 1U << 2;  // write-only: clears WUF
constexpr uint32_t CSBF = 1U << 3;  // write-only: clears SBF
constexpr uint32_t DBP = 1U << 8;   // backup domain (RTC, RCC_BDCR) write access
constexpr uint32_t VOS_Pos = 14;
constexpr uint32_t VOS_Msk =
    0x3U << VOS_Pos;  // 01 scale 3 (64 MHz), 10 scale 2 (84 MHz), 11 scale 1 (100 MHz)
// LPDS, PDDS, CWUF, CSBF, PVDE, PLS, DBP, FPDS, LPLVDS, MRLVDS, ADCDC1, VOS.
constexpr uint32_t WRITABLE_Msk = 0x0000AFF3U | VOS_Msk;
constexpr uint32_t RESET_VALUE = 0x00008000U;  // VOS = scale 2 (RM0383 5.4.1)
}  // namespace PWR_CR

namespace PWR_CSR {
constexpr uint32_t BRR = 1U << 3;
constexpr uint32_t EWUP = 1U << 8;
constexpr uint32_t BRE = 1U << 9;
constexpr uint32_t VOSRDY = 1U << 14;
}  // namespace PWR_CSR

#endif  // F411_PWR_H
