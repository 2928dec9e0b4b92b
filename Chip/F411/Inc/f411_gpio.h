// GPIO, SYSCFG and EXTI register fields used for pin set-up (RM0383 8.4,
// 7.2, 10.3).
#ifndef F411_GPIO_H
#define F411_GPIO_H

#include <stdint.h>

// GPIOx_MODER, GPIOx_OSPEEDR, GPIOx_PUPDR: two bits per pin (MODERy,
// OSPEEDRy, PUPDRy at 2y). GPIOx_OTYPER: OTy at y. GPIOx_AFRL/AFRH: four
// bits per pin (AFRy at 4(y mod 8)). GPIOx_BSRR: BSy at y, BRy at y + 16.
namespace GPIOx_MODER {
constexpr uint32_t MODER_Msk = 0x3U;  // 00 input, 01 output, 10 alternate, 11 analog
}  // namespace GPIOx_MODER

namespace GPIOx_OSPEEDR {
constexpr uint32_t OSPEEDR_Msk = 0x3U;
}  // namespace GPIOx_OSPEEDR

namespace GPIOx_PUPDR {
constexpr uint32_t PUPDR_Msk = 0x3U;  // 00 none, 01 pull-up, 10 pull-down
}  // namespace GPIOx_PUPDR

namespace GPIOx_AFR {
constexpr uint32_t AFR_Msk = 0xFU;
}  // namespace GPIOx_AFR

namespace GPIOx_BSRR {
constexpr uint32_t BR_Pos = 16;
}  // namespace GPIOx_BSRR

// SYSCFG_EXTICR1..4: EXTIx[3:0] at 4(x mod 4) of EXTICR[x / 4] selects the
// port of line x: 0000 PA, 0001 PB, 0010 PC, 0011 PD, 0100 PE, 0111 PH.
namespace SYSCFG_EXTICR {
constexpr uint32_t EXTI_Msk = 0xFU;
}  // namespace SYSCFG_EXTICR

#endif  // F411_GPIO_H
