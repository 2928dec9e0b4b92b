// ADC register fields (RM0383 11.12).
#ifndef F411_ADC_H
#define F411_ADC_H

#include <stdint.h>

namespace ADC_SR {
constexpr uint32_t AWD = 1U << 0;
constexpr uint32_t EOC = 1U << 1;
constexpr uint32_t JEOC = 1U << 2;
constexpr uint32_t JSTRT = 1U << 3;
constexpr uint32_t STRT = 1U << 4;
constexpr uint32_t OVR = 1U << 5;
}  // namespace ADC_SR

namespace ADC_CR1 {
constexpr uint32_t EOCIE = 1U << 5;
constexpr uint32_t AWDIE = 1U << 6;
constexpr uint32_t JEOCIE = 1U << 7;
constexpr uint32_t SCAN = 1U << 8;
constexpr uint32_t JAUTO = 1U << 10;
constexpr uint32_t DISCEN = 1U << 11;
constexpr uint32_t JDISCEN = 1U << 12;
constexpr uint32_t JAWDEN = 1U << 22;
constexpr uint32_t AWDEN = 1U << 23;
constexpr uint32_t DISCNUM_Pos = 13;
constexpr uint32_t DISCNUM_Msk = 0x7U << DISCNUM_Pos;
constexpr uint32_t RES_Pos = 24;
constexpr uint32_t RES_Msk = 0x3U << RES_Pos;
constexpr uint32_t OVRIE = 1U << 26;
}  // namespace ADC_CR1

namespace ADC_CR2 {
constexpr uint32_t ADON = 1U << 0;
constexpr uint32_t CONT = 1U << 1;
constexpr uint32_t DMA = 1U << 8;
constexpr uint32_t DDS = 1U << 9;
constexpr uint32_t EOCS = 1U << 10;
constexpr uint32_t ALIGN = 1U << 11;
constexpr uint32_t EXTSEL_Pos = 24;
constexpr uint32_t EXTSEL_Msk = 0xFU << EXTSEL_Pos;
constexpr uint32_t EXTEN_Pos = 28;
constexpr uint32_t EXTEN_Msk = 0x3U << EXTEN_Pos;
constexpr uint32_t JEXTEN_Pos = 20;
constexpr uint32_t JEXTEN_Msk = 0x3U << JEXTEN_Pos;
constexpr uint32_t JSWSTART = 1U << 22;
constexpr uint32_t SWSTART = 1U << 30;
}  // namespace ADC_CR2

// ADC_SMPR1 (channels 10..18) and ADC_SMPR2 (channels 0..9): SMPx, three
// bits per channel.
namespace ADC_SMPR {
constexpr uint32_t SMP_Msk = 0x7U;
constexpr uint32_t SMP_Width = 3;
}  // namespace ADC_SMPR

// ADC_SQR3 (ranks 1..6), ADC_SQR2 (7..12), ADC_SQR1 (13..16): SQx, five bits
// per rank; ADC_SQR1.L, the sequence length minus one.
namespace ADC_SQR {
constexpr uint32_t SQ_Msk = 0x1FU;
constexpr uint32_t SQ_Width = 5;
}  // namespace ADC_SQR

namespace ADC_SQR1 {
constexpr uint32_t L_Pos = 20;
constexpr uint32_t L_Msk = 0xFU << L_Pos;
}  // namespace ADC_SQR1

// ADC_CCR, the common control register (RM0383 11.12.16).
namespace ADC_CCR {
constexpr uint32_t ADCPRE_Pos = 16;
constexpr uint32_t ADCPRE_Msk = 0x3U << ADCPRE_Pos;
constexpr uint32_t VBATE = 1U << 22;
constexpr uint32_t TSVREFE = 1U << 23;
}  // namespace ADC_CCR

#endif  // F411_ADC_H
