// Real-time clock register fields (RM0383 17.6).
#ifndef F411_RTC_H
#define F411_RTC_H

#include <stdint.h>

// RTC_TR: time in BCD.
namespace RTC_TR {
constexpr uint32_t SU_Pos = 0;
constexpr uint32_t ST_Pos = 4;
constexpr uint32_t MNU_Pos = 8;
constexpr uint32_t MNT_Pos = 12;
constexpr uint32_t HU_Pos = 16;
constexpr uint32_t HT_Pos = 20;
constexpr uint32_t PM = 1U << 22;
constexpr uint32_t RESERVED_Msk = 0xFF808080U;  // reserved bits, kept at 0
}  // namespace RTC_TR

// RTC_DR: date in BCD, week day 1 (Monday) .. 7.
namespace RTC_DR {
constexpr uint32_t DU_Pos = 0;
constexpr uint32_t DT_Pos = 4;
constexpr uint32_t MU_Pos = 8;
constexpr uint32_t MT_Pos = 12;
constexpr uint32_t WDU_Pos = 13;
constexpr uint32_t WDU_Msk = 0x7U << WDU_Pos;
constexpr uint32_t YU_Pos = 16;
constexpr uint32_t YT_Pos = 20;
constexpr uint32_t RESERVED_Msk = 0xFF0000C0U;
}  // namespace RTC_DR

namespace RTC_CR {
constexpr uint32_t BYPSHAD = 1U << 5;
constexpr uint32_t FMT = 1U << 6;
constexpr uint32_t ALRAE = 1U << 8;
constexpr uint32_t ALRBE = 1U << 9;
constexpr uint32_t WUTE = 1U << 10;
constexpr uint32_t TSE = 1U << 11;
constexpr uint32_t ADD1H = 1U << 16;
constexpr uint32_t SUB1H = 1U << 17;
constexpr uint32_t BKP = 1U << 18;
constexpr uint32_t POL = 1U << 20;
constexpr uint32_t OSEL_Msk = 0x3U << 21;
constexpr uint32_t COE = 1U << 23;
}  // namespace RTC_CR

namespace RTC_ISR {
constexpr uint32_t ALRAWF = 1U << 0;
constexpr uint32_t ALRBWF = 1U << 1;
constexpr uint32_t WUTWF = 1U << 2;
constexpr uint32_t INITS = 1U << 4;
constexpr uint32_t RSF = 1U << 5;
constexpr uint32_t INITF = 1U << 6;
constexpr uint32_t INIT = 1U << 7;
// The flags that are cleared by writing 0 (rc_w0): ALRAF, ALRBF, WUTF, TSF,
// TSOVF, TAMP1F, TAMP2F, RSF. A write of ISR holds them at 1 unless it
// means to clear one, so that no flag raised meanwhile is lost.
constexpr uint32_t EVENT_FLAGS_Msk = 0x7FU << 8;  // ALRAF .. TAMP2F
constexpr uint32_t RC_W0_Msk = EVENT_FLAGS_Msk | RSF;
}  // namespace RTC_ISR

namespace RTC_PRER {
constexpr uint32_t PREDIV_S_Msk = 0x7FFFU;
constexpr uint32_t PREDIV_A_Pos = 16;
constexpr uint32_t PREDIV_A_Msk = 0x7FU << PREDIV_A_Pos;
}  // namespace RTC_PRER

// RTC_WPR: the key sequence that lifts the write protection (RM0383 17.3.5);
// any other value restores it.
namespace RTC_WPR {
constexpr uint32_t KEY1 = 0xCAU;
constexpr uint32_t KEY2 = 0x53U;
constexpr uint32_t LOCK = 0xFFU;
}  // namespace RTC_WPR

namespace RTC_TAFCR {
constexpr uint32_t ALARMOUTTYPE = 1U << 18;
}  // namespace RTC_TAFCR

#endif  // F411_RTC_H
