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

namespace TIMx_CR2 {
constexpr uint32_t MMS_Pos = 4;
constexpr uint32_t MMS_Msk = 0x7U << MMS_Pos;
constexpr uint32_t OIS1 = 1U << 8;   // channel y: OISy at 8 + 2(y - 1)
constexpr uint32_t OIS1N = 1U << 9;  // OISyN at 9 + 2(y - 1)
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
}  // namespace TIMx_SMCR

namespace TIMx_DIER {
constexpr uint32_t UIE = 1U << 0;
constexpr uint32_t CC1IE = 1U << 1;  // channel y: CCyIE at y
constexpr uint32_t COMIE = 1U << 5;
constexpr uint32_t TIE = 1U << 6;
constexpr uint32_t BIE = 1U << 7;
}  // namespace TIMx_DIER

namespace TIMx_SR {
constexpr uint32_t UIF = 1U << 0;
constexpr uint32_t CC1IF = 1U << 1;  // channel y: CCyIF at y
constexpr uint32_t COMIF = 1U << 5;
constexpr uint32_t TIF = 1U << 6;
constexpr uint32_t BIF = 1U << 7;
}  // namespace TIMx_SR

namespace TIMx_EGR {
constexpr uint32_t UG = 1U << 0;
}  // namespace TIMx_EGR

// TIMx_CCMR1 / CCMR2 in output compare mode: channel y's byte at 8((y - 1)
// mod 2) of CCMR1 (channels 1, 2) or CCMR2 (channels 3, 4).
namespace TIMx_CCMR1 {
constexpr uint32_t CC1S_Msk = 0x3U << 0;  // 00: output
constexpr uint32_t OC1FE = 1U << 2;
constexpr uint32_t OC1PE = 1U << 3;
constexpr uint32_t OC1M_Pos = 4;
constexpr uint32_t OC1M_Msk = 0x7U << OC1M_Pos;
constexpr uint32_t OC1CE = 1U << 7;
}  // namespace TIMx_CCMR1

// TIMx_CCER: channel y's four bits at 4(y - 1).
namespace TIMx_CCER {
constexpr uint32_t CC1E = 1U << 0;
constexpr uint32_t CC1P = 1U << 1;
constexpr uint32_t CC1NE = 1U << 2;
constexpr uint32_t CC1NP = 1U << 3;
// Every channel's output enables, CCyE and CCyNE, y = 1..4.
constexpr uint32_t CCxE_ALL = 0x1111U;
constexpr uint32_t CCxNE_ALL = 0x0444U;  // channel 4 has no complementary output
}  // namespace TIMx_CCER

namespace TIMx_BDTR {
constexpr uint32_t DTG_Msk = 0xFFU;
constexpr uint32_t LOCK_Msk = 0x3U << 8;
constexpr uint32_t OSSI = 1U << 10;
constexpr uint32_t OSSR = 1U << 11;
constexpr uint32_t BKE = 1U << 12;
constexpr uint32_t BKP = 1U << 13;
constexpr uint32_t AOE = 1U << 14;
constexpr uint32_t MOE = 1U << 15;
}  // namespace TIMx_BDTR

#endif  // F411_TIM_H
