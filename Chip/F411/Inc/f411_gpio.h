// GPIO, SYSCFG and EXTI register fields used for pin set-up (RM0383 8.4,
// 7.2, 10.3).
#ifndef F411_GPIO_H
#define F411_GPIO_H

#include <stdint.h>

// GPIOx_MODER, GPIOx_OSPEEDR, GPIOx_PUPDR: two bits per pin (MODERy,
// OSPEEDRy, PUPDRy at 2y). GPIOx_OTYPER: OTy at y. GPIOx_AFRL/AFRH: four
// bits per pin (AFRy at 4(y mod 8)). GPIOx_BSRR: BSy at y, BRy at y + 16.
namespace GPIOx_MODER {
constexpr uint32_t MODER_Msk = 0x3U;            // 00 input, 01 output, 10 alternate, 11 analog
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;  // sixteen pins
// Reset values (RM0383 8.4.1): the debug pins PA13..15 and PB3, PB4 start in
// their alternate function.
constexpr uint32_t GPIOA_RESET_VALUE = 0xA8000000U;
constexpr uint32_t GPIOB_RESET_VALUE = 0x00000280U;
}  // namespace GPIOx_MODER

namespace GPIOx_OTYPER {
constexpr uint32_t WRITABLE_Msk = 0xFFFFU;
}  // namespace GPIOx_OTYPER

namespace GPIOx_OSPEEDR {
constexpr uint32_t OSPEEDR_Msk = 0x3U;
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;
constexpr uint32_t GPIOA_RESET_VALUE = 0x0C000000U;  // RM0383 8.4.3
constexpr uint32_t GPIOB_RESET_VALUE = 0x000000C0U;
}  // namespace GPIOx_OSPEEDR

namespace GPIOx_PUPDR {
constexpr uint32_t PUPDR_Msk = 0x3U;  // 00 none, 01 pull-up, 10 pull-down
constexpr uint32_t PULL_UP = 0x1U;
constexpr uint32_t PULL_DOWN = 0x2U;
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;
constexpr uint32_t GPIOA_RESET_VALUE = 0x64000000U;  // RM0383 8.4.4
constexpr uint32_t GPIOB_RESET_VALUE = 0x00000100U;
}  // namespace GPIOx_PUPDR

namespace GPIOx_AFR {
constexpr uint32_t AFR_Msk = 0xFU;
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;  // eight pins in AFRL, eight in AFRH
constexpr uint32_t AF1_TIM1_TIM2 = 1U;          // AF1: TIM1 and TIM2 (datasheet table 9)
}  // namespace GPIOx_AFR

namespace GPIOx_ODR {
constexpr uint32_t WRITABLE_Msk = 0xFFFFU;
}  // namespace GPIOx_ODR

namespace GPIOx_BSRR {
constexpr uint32_t BS_Msk = 0xFFFFU;
constexpr uint32_t BR_Pos = 16;
}  // namespace GPIOx_BSRR

// SYSCFG_EXTICR1..4: EXTIx[3:0] at 4(x mod 4) of EXTICR[x / 4] selects the
// port of line x: 0000 PA, 0001 PB, 0010 PC, 0011 PD, 0100 PE, 0111 PH.
namespace SYSCFG_EXTICR {
constexpr uint32_t EXTI_Msk = 0xFU;
constexpr uint32_t WRITABLE_Msk = 0xFFFFU;
}  // namespace SYSCFG_EXTICR

namespace SYSCFG_MEMRMP {                // RM0383 7.2.1
constexpr uint32_t MEM_MODE_Msk = 0x3U;  // 00: the main flash at 0
}  // namespace SYSCFG_MEMRMP

namespace SYSCFG_PMC {  // RM0383 7.2.2
constexpr uint32_t ADC1DC2 = 1U << 16;
}  // namespace SYSCFG_PMC

namespace SYSCFG_CMPCR {  // RM0383 7.2.7
constexpr uint32_t CMP_PD = 1U << 0;
constexpr uint32_t READY = 1U << 8;
}  // namespace SYSCFG_CMPCR

#endif  // F411_GPIO_H
