// Timer register fields (RM0383 12.4 for TIM1, 14.4 / 14.5 for TIM9 to
// TIM11; TIM2 to TIM5 share the layout, 13.4).
#ifndef F411_TIM_H
#define F411_TIM_H

#include <stdint.h>

namespace TIMx_CR1 {
constexpr uint32_t CEN = 1U << 0;
constexpr uint32_t UDIS = 1U << 1;
constexpr uint32_t URS = 1U << 2;
constexpr uint32_t OPM = 1U << 3;
constexpr uint32_t DIR = 1U << 4;
constexpr uint32_t CMS_Pos = 5;
constexpr uint32_t CMS_Msk = 0x3U << CMS_Pos;
constexpr uint32_t ARPE = 1U << 7;
constexpr uint32_t CKD_Pos = 8;
constexpr uint32_t CKD_Msk = 0x3U << CKD_Pos;
}  // namespace TIMx_CR1

// In the register maps below, TIM10 and TIM11 (RM0383 14.5) have channel 1
// only and no complementary output, no master or slave mode, no DMA.

namespace TIMx_CR2 {
constexpr uint32_t CCPC = 1U << 0;
constexpr uint32_t CCUS = 1U << 2;
constexpr uint32_t CCDS = 1U << 3;
constexpr uint32_t MMS_Pos = 4;
constexpr uint32_t MMS_Msk = 0x7U << MMS_Pos;
constexpr uint32_t TI1S = 1U << 7;
constexpr uint32_t OIS1 = 1U << 8;        // channel y: OISy at 8 + 2(y - 1)
constexpr uint32_t OIS1N = 1U << 9;       // OISyN at 9 + 2(y - 1)
constexpr uint32_t OIS_ALL = 0x7FU << 8;  // OIS1, OIS1N .. OIS4 (RM0383 12.4.2)
constexpr uint32_t TIM1_WRITABLE_Msk = CCPC | CCUS | CCDS | MMS_Msk | TI1S | OIS_ALL;
}  // namespace TIMx_CR2

namespace TIMx_SMCR {
constexpr uint32_t SMS_Pos = 0;
constexpr uint32_t SMS_Msk = 0x7U << SMS_Pos;
constexpr uint32_t SMS_TRIGGER = 0x6U << SMS_Pos;  // trigger mode: the trigger starts the counter
constexpr uint32_t TS_Pos = 4;
constexpr uint32_t TS_Msk = 0x7U << TS_Pos;
constexpr uint32_t MSM = 1U << 7;
constexpr uint32_t ETF_Pos = 8;
constexpr uint32_t ETF_Msk = 0xFU << ETF_Pos;
constexpr uint32_t ETPS_Pos = 12;
constexpr uint32_t ETPS_Msk = 0x3U << ETPS_Pos;
constexpr uint32_t ECE = 1U << 14;
constexpr uint32_t ETP = 1U << 15;
// Bit 3 is reserved (RM0383 12.4.3).
constexpr uint32_t TIM1_WRITABLE_Msk = SMS_Msk | TS_Msk | MSM | ETF_Msk | ETPS_Msk | ECE | ETP;
}  // namespace TIMx_SMCR

namespace TIMx_DIER {
constexpr uint32_t UIE = 1U << 0;
constexpr uint32_t CC1IE = 1U << 1;  // channel y: CCyIE at y
constexpr uint32_t COMIE = 1U << 5;
constexpr uint32_t TIE = 1U << 6;
constexpr uint32_t BIE = 1U << 7;
constexpr uint32_t UDE = 1U << 8;
constexpr uint32_t CC1DE = 1U << 9;  // channel y: CCyDE at 8 + y
constexpr uint32_t COMDE = 1U << 13;
constexpr uint32_t TDE = 1U << 14;
constexpr uint32_t TIM1_WRITABLE_Msk =
    UIE | CC1IE * 0xFU | COMIE | TIE | BIE | UDE | CC1DE * 0xFU | COMDE | TDE;  // RM0383 12.4.4
constexpr uint32_t TIM10_11_WRITABLE_Msk = UIE | CC1IE;                         // RM0383 14.5.3
}  // namespace TIMx_DIER

namespace TIMx_SR {
constexpr uint32_t UIF = 1U << 0;
constexpr uint32_t CC1IF = 1U << 1;  // channel y: CCyIF at y
constexpr uint32_t COMIF = 1U << 5;
constexpr uint32_t TIF = 1U << 6;
constexpr uint32_t BIF = 1U << 7;
constexpr uint32_t CC1OF = 1U << 9;  // channel y: CCyOF at 8 + y
// The flags, all cleared by writing 0 (rc_w0).
constexpr uint32_t TIM1_FLAGS_Msk = UIF | CC1IF * 0xFU | COMIF | TIF | BIF | CC1OF * 0xFU;  // RM0383 12.4.5
constexpr uint32_t TIM10_11_FLAGS_Msk = UIF | CC1IF | CC1OF;                                // RM0383 14.5.4
}  // namespace TIMx_SR

// Each event bit but UG sets the SR flag at the same position.
namespace TIMx_EGR {
constexpr uint32_t UG = 1U << 0;
constexpr uint32_t CC1G = 1U << 1;  // channel y: CCyG at y
constexpr uint32_t COMG = 1U << 5;
constexpr uint32_t TG = 1U << 6;
constexpr uint32_t BG = 1U << 7;
constexpr uint32_t TIM1_WRITABLE_Msk = UG | CC1G * 0xFU | COMG | TG | BG;  // RM0383 12.4.6
constexpr uint32_t TIM10_11_WRITABLE_Msk = UG | CC1G;                      // RM0383 14.5.5
}  // namespace TIMx_EGR

// TIMx_CCMR1 / CCMR2 in output compare mode: channel y's byte at 8((y - 1)
// mod 2) of CCMR1 (channels 1, 2) or CCMR2 (channels 3, 4).
namespace TIMx_CCMR1 {
constexpr uint32_t CC1S_Msk = 0x3U << 0;  // 00: output
constexpr uint32_t OC1FE = 1U << 2;
constexpr uint32_t OC1PE = 1U << 3;
constexpr uint32_t OC1M_Pos = 4;
constexpr uint32_t OC1M_Msk = 0x7U << OC1M_Pos;
constexpr uint32_t OC1M_TOGGLE = 0x3U << OC1M_Pos;  // OC1REF toggles when CNT = CCR1 (RM0383 12.4.7)
constexpr uint32_t OC1CE = 1U << 7;
constexpr uint32_t TIM1_WRITABLE_Msk = 0xFFFFU;      // channels 1 and 2 (RM0383 12.4.7)
constexpr uint32_t TIM10_11_WRITABLE_Msk = 0x00FFU;  // channel 1 (RM0383 14.5.6)
}  // namespace TIMx_CCMR1

namespace TIMx_CCMR2 {
constexpr uint32_t TIM1_WRITABLE_Msk = 0xFFFFU;  // channels 3 and 4 (RM0383 12.4.8)
}  // namespace TIMx_CCMR2

// TIMx_CCER: channel y's four bits at 4(y - 1).
namespace TIMx_CCER {
constexpr uint32_t CC1E = 1U << 0;
constexpr uint32_t CC1P = 1U << 1;
constexpr uint32_t CC1NE = 1U << 2;
constexpr uint32_t CC1NP = 1U << 3;
// Every channel's output enables, CCyE and CCyNE, y = 1..4.
constexpr uint32_t CCxE_ALL = 0x1111U;
constexpr uint32_t CCxNE_ALL = 0x0444U;  // channel 4 has no complementary output
// Channels 1 to 3 with their complementary outputs, channel 4's CC4E and
// CC4P (RM0383 12.4.9); channel 1 without CC1NE (RM0383 14.5.7).
constexpr uint32_t TIM1_WRITABLE_Msk = 0x3FFFU;
constexpr uint32_t TIM10_11_WRITABLE_Msk = CC1E | CC1P | CC1NP;
}  // namespace TIMx_CCER

// The counter, prescaler, auto-reload and compare registers of TIM1 and
// TIM9 to TIM11 are 16 bits wide (RM0383 12.4.10 .. 12.4.17, 14.5.8 ..
// 14.5.11); the repetition counter 8.
namespace TIMx_CNT {
constexpr uint32_t CNT_Msk = 0xFFFFU;
}  // namespace TIMx_CNT

namespace TIMx_PSC {
constexpr uint32_t PSC_Msk = 0xFFFFU;
}  // namespace TIMx_PSC

namespace TIMx_ARR {
constexpr uint32_t ARR_Msk = 0xFFFFU;
constexpr uint32_t RESET_VALUE = 0xFFFFU;
}  // namespace TIMx_ARR

namespace TIMx_RCR {
constexpr uint32_t REP_Msk = 0xFFU;
}  // namespace TIMx_RCR

namespace TIMx_CCR1 {
constexpr uint32_t CCR1_Msk = 0xFFFFU;  // CCR2 .. CCR4 alike
}  // namespace TIMx_CCR1

namespace TIMx_BDTR {
constexpr uint32_t DTG_Msk = 0xFFU;
constexpr uint32_t LOCK_Msk = 0x3U << 8;
constexpr uint32_t OSSI = 1U << 10;
constexpr uint32_t OSSR = 1U << 11;
constexpr uint32_t BKE = 1U << 12;
constexpr uint32_t BKP = 1U << 13;
constexpr uint32_t AOE = 1U << 14;
constexpr uint32_t MOE = 1U << 15;
constexpr uint32_t WRITABLE_Msk = DTG_Msk | LOCK_Msk | OSSI | OSSR | BKE | BKP | AOE | MOE;
}  // namespace TIMx_BDTR

namespace TIMx_DCR {
constexpr uint32_t DBA_Msk = 0x1FU;
constexpr uint32_t DBL_Pos = 8;
constexpr uint32_t DBL_Msk = 0x1FU << DBL_Pos;
}  // namespace TIMx_DCR

// TIM11_OR: TI1_RMP selects channel 1's input (RM0383 14.5.12).
namespace TIM11_OR {
constexpr uint32_t TI1_RMP_Msk = 0x3U;
}  // namespace TIM11_OR

#endif  // F411_TIM_H
