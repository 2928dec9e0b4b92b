// Flash interface register fields (RM0383 3.8).
#ifndef F411_FLASH_H
#define F411_FLASH_H

#include <stdint.h>

namespace FLASH_ACR {
constexpr uint32_t LATENCY_Pos = 0;
constexpr uint32_t LATENCY_Msk = 0xFU << LATENCY_Pos;  // wait states, RM0383 3.4.1 table 5
constexpr uint32_t PRFTEN = 1U << 8;
constexpr uint32_t ICEN = 1U << 9;
constexpr uint32_t DCEN = 1U << 10;
constexpr uint32_t ICRST = 1U << 11;
constexpr uint32_t DCRST = 1U << 12;
// The highest HCLK of each number of wait states at 2.7 to 3.6 V (RM0383
// 3.4.1 table 5): 0 WS up to 30 MHz, 1 WS 64 MHz, 2 WS 90 MHz, 3 WS 100 MHz.
constexpr uint32_t MAX_HCLK_HZ[] = {30000000U, 64000000U, 90000000U, 100000000U};
}  // namespace FLASH_ACR

namespace FLASH_CR {
constexpr uint32_t LOCK = 1U << 31;
}  // namespace FLASH_CR

namespace FLASH_OPTCR {
constexpr uint32_t RESET_VALUE = 0x0FFFAAEDU;  // RM0383 3.8.7
}  // namespace FLASH_OPTCR

#endif  // F411_FLASH_H
