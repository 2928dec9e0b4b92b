// Real-time clock register fields (RM0383 17.6).
#ifndef F411_RTC_H
#define F411_RTC_H

#include <stdint.h>

// RTC_TR: time in BCD, each units digit 4 bits wide.
namespace RTC_TR {
constexpr uint32_t SU_Pos = 0;
constexpr uint32_t ST_Pos = 4;
constexpr uint32_t ST_Msk = 0x7U << ST_Pos;
constexpr uint32_t MNU_Pos = 8;
constexpr uint32_t MNT_Pos = 12;
constexpr uint32_t MNT_Msk = 0x7U << MNT_Pos;
constexpr uint32_t HU_Pos = 16;
constexpr uint32_t HT_Pos = 20;
constexpr uint32_t HT_Msk = 0x3U << HT_Pos;
constexpr uint32_t PM = 1U << 22;
constexpr uint32_t RESERVED_Msk = 0xFF808080U;  // reserved bits, kept at 0
}  // namespace RTC_TR

// RTC_DR: date in BCD, each units digit 4 bits wide; week day 1 (Monday)
// .. 7.
namespace RTC_DR {
constexpr uint32_t DU_Pos = 0;
constexpr uint32_t DT_Pos = 4;
constexpr uint32_t DT_Msk = 0x3U << DT_Pos;
constexpr uint32_t MU_Pos = 8;
constexpr uint32_t MT_Pos = 12;
constexpr uint32_t MT = 1U << MT_Pos;
constexpr uint32_t WDU_Pos = 13;
constexpr uint32_t WDU_Msk = 0x7U << WDU_Pos;
constexpr uint32_t YU_Pos = 16;
constexpr uint32_t YT_Pos = 20;
constexpr uint32_t YT_Msk = 0xFU << YT_Pos;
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
constexpr uint32_t WRITABLE_Msk = 0x00FFFFFFU;  // bits 23:0 (RM0383 17.6.3)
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
constexpr uint32_t PREDIV_S_Pos = 0;
constexpr uint32_t PREDIV_S_Msk = 0x7FFFU;
constexpr uint32_t PREDIV_A_Pos = 16;
constexpr uint32_t PREDIV_A_Msk = 0x7FU << PREDIV_A_Pos;
constexpr uint32_t RESET_VALUE = 0x007F00FFU;  // PREDIV_A 127, PREDIV_S 255 (RM0383 17.6.5)
}  // namespace RTC_PRER

namespace RTC_WUTR {
constexpr uint32_t WUT_Msk = 0xFFFFU;
constexpr uint32_t RESET_VALUE = 0xFFFFU;  // RM0383 17.6.6
}  // namespace RTC_WUTR

namespace RTC_CALIBR {
constexpr uint32_t DC_Msk = 0x1FU;
constexpr uint32_t DCS = 1U << 7;
}  // namespace RTC_CALIBR

// RTC_ALRMAR and RTC_ALRMBR: every bit is a field (RM0383 17.6.8).
namespace RTC_ALRMxR {
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;
}  // namespace RTC_ALRMxR

// RTC_WPR: the key sequence that lifts the write protection (RM0383 17.3.5);
// any other value restores it.
namespace RTC_WPR {
constexpr uint32_t KEY1 = 0xCAU;
constexpr uint32_t KEY2 = 0x53U;
constexpr uint32_t LOCK = 0xFFU;
constexpr uint32_t KEY_Msk = 0xFFU;
}  // namespace RTC_WPR

// RTC_CALR: smooth calibration (RM0383 17.6.16).
namespace RTC_CALR {
constexpr uint32_t CALM_Msk = 0x1FFU;
constexpr uint32_t CALW16 = 1U << 13;
constexpr uint32_t CALW8 = 1U << 14;
constexpr uint32_t CALP = 1U << 15;
}  // namespace RTC_CALR

// RTC_TAFCR (RM0383 17.6.17).
namespace RTC_TAFCR {
constexpr uint32_t TAMP1E = 1U << 0;
constexpr uint32_t TAMP1TRG = 1U << 1;
constexpr uint32_t TAMPIE = 1U << 2;
constexpr uint32_t TAMP2E = 1U << 3;
constexpr uint32_t TAMP2TRG = 1U << 4;
constexpr uint32_t TAMPTS = 1U << 7;
constexpr uint32_t TAMPFREQ_Msk = 0x7U << 8;
constexpr uint32_t TAMPFLT_Msk = 0x3U << 11;
constexpr uint32_t TAMPPRCH_Msk = 0x3U << 13;
constexpr uint32_t TAMPPUDIS = 1U << 15;
constexpr uint32_t TAMP1INSEL = 1U << 16;
constexpr uint32_t TSINSEL = 1U << 17;
constexpr uint32_t ALARMOUTTYPE = 1U << 18;
constexpr uint32_t WRITABLE_Msk = TAMP1E | TAMP1TRG | TAMPIE | TAMP2E | TAMP2TRG | TAMPTS | TAMPFREQ_Msk |
                                  TAMPFLT_Msk | TAMPPRCH_Msk | TAMPPUDIS | TAMP1INSEL | TSINSEL |
                                  ALARMOUTTYPE;
}  // namespace RTC_TAFCR

// RTC_ALRMASSR and RTC_ALRMBSSR (RM0383 17.6.18).
namespace RTC_ALRMxSSR {
constexpr uint32_t SS_Msk = 0x7FFFU;
constexpr uint32_t MASKSS_Pos = 24;
constexpr uint32_t MASKSS_Msk = 0xFU << MASKSS_Pos;
}  // namespace RTC_ALRMxSSR

// RTC_BKPxR: twenty words of backup data (RM0383 17.6.20).
namespace RTC_BKPxR {
constexpr uint32_t WRITABLE_Msk = 0xFFFFFFFFU;
}  // namespace RTC_BKPxR

#endif  // F411_RTC_H
