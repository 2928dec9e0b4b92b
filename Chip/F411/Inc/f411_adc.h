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
constexpr uint32_t FLAGS_Msk = AWD | EOC | JEOC | JSTRT | STRT | OVR;  // also ADC1's bits of ADC_CSR
}  // namespace ADC_SR

namespace ADC_CR1 {
constexpr uint32_t AWDCH_Msk = 0x1FU;
constexpr uint32_t EOCIE = 1U << 5;
constexpr uint32_t AWDIE = 1U << 6;
constexpr uint32_t JEOCIE = 1U << 7;
constexpr uint32_t SCAN = 1U << 8;
constexpr uint32_t AWDSGL = 1U << 9;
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
constexpr uint32_t WRITABLE_Msk = AWDCH_Msk | EOCIE | AWDIE | JEOCIE | SCAN | AWDSGL | JAUTO | DISCEN |
                                  JDISCEN | DISCNUM_Msk | JAWDEN | AWDEN | RES_Msk | OVRIE;  // RM0383 11.12.2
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
constexpr uint32_t JEXTSEL_Pos = 16;
constexpr uint32_t JEXTSEL_Msk = 0xFU << JEXTSEL_Pos;
constexpr uint32_t JEXTEN_Pos = 20;
constexpr uint32_t JEXTEN_Msk = 0x3U << JEXTEN_Pos;
constexpr uint32_t JSWSTART = 1U << 22;
constexpr uint32_t SWSTART = 1U << 30;
constexpr uint32_t WRITABLE_Msk = ADON | CONT | DMA | DDS | EOCS | ALIGN | JEXTSEL_Msk | JEXTEN_Msk |
                                  JSWSTART | EXTSEL_Msk | EXTEN_Msk | SWSTART;  // RM0383 11.12.3
}  // namespace ADC_CR2

// ADC_SMPR1 (channels 10..18) and ADC_SMPR2 (channels 0..9): SMPx, three
// bits per channel.
namespace ADC_SMPR {
constexpr uint32_t SMP_Msk = 0x7U;
constexpr uint32_t SMP_Width = 3;
constexpr uint32_t SMPR2_CHANNELS = 10;               // SMPR2 holds channels 0..9
constexpr uint32_t SMPR1_WRITABLE_Msk = 0x07FFFFFFU;  // SMP10 .. SMP18
constexpr uint32_t SMPR2_WRITABLE_Msk = 0x3FFFFFFFU;  // SMP0 .. SMP9
}  // namespace ADC_SMPR

// ADC_JOFRx, ADC_HTR, ADC_LTR: 12-bit values (RM0383 11.12.6 .. 11.12.8).
namespace ADC_JOFR {
constexpr uint32_t JOFFSET_Msk = 0xFFFU;
}  // namespace ADC_JOFR

namespace ADC_HTR {
constexpr uint32_t HT_Msk = 0xFFFU;
constexpr uint32_t RESET_VALUE = 0x0FFFU;
}  // namespace ADC_HTR

namespace ADC_LTR {
constexpr uint32_t LT_Msk = 0xFFFU;
}  // namespace ADC_LTR

// ADC_SQR3 (ranks 1..6), ADC_SQR2 (7..12), ADC_SQR1 (13..16): SQx, five bits
// per rank; ADC_SQR1.L, the sequence length minus one.
namespace ADC_SQR {
constexpr uint32_t SQ_Msk = 0x1FU;
constexpr uint32_t SQ_Width = 5;
constexpr uint32_t RANKS_PER_REGISTER = 6;
constexpr uint32_t SQR1_WRITABLE_Msk = 0x00FFFFFFU;  // SQ13 .. SQ16, L
constexpr uint32_t SQR2_WRITABLE_Msk = 0x3FFFFFFFU;  // SQ7 .. SQ12
constexpr uint32_t SQR3_WRITABLE_Msk = 0x3FFFFFFFU;  // SQ1 .. SQ6
}  // namespace ADC_SQR

// ADC_JSQR: JSQ1 .. JSQ4 and JL (RM0383 11.12.12).
namespace ADC_JSQR {
constexpr uint32_t WRITABLE_Msk = 0x003FFFFFU;
}  // namespace ADC_JSQR

namespace ADC_DR {
constexpr uint32_t DATA_Msk = 0xFFFFU;
}  // namespace ADC_DR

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
constexpr uint32_t WRITABLE_Msk = ADCPRE_Msk | VBATE | TSVREFE;
}  // namespace ADC_CCR

#endif  // F411_ADC_H
