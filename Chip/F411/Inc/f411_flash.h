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
}  // namespace FLASH_ACR

#endif  // F411_FLASH_H
