// The real-time clock: clocked by the 32.768 kHz crystal, 1 Hz calendar,
// 24-hour format, set to 17:15:00 on Monday 1 January of year 0 at every
// start, whatever it held before.
#include <gtest/gtest.h>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

// Each test starts with the clocks running and a calendar already set, so a start that kept the
// old date or time would show. The calendar must be written last, because ChipTest::SetUp clears
// the whole peripheral window.
class RtcTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(systemClockConfig(), HAL_OK);
    // A calendar that ran before this start: 09:41:27 on Friday 13 June 25.
    RTC->TR = 0x00094127U;
    // DR packs the weekday into bits 15 to 13, above the month: 0xA6 is binary 101 (Friday)
    // followed by 0 0110 (June). Year 0x25 and day 0x13 are plain BCD.
    RTC->DR = 0x0025A613U;
  }
};

TEST_F(RtcTest, StartSetsTheCalendarFromTheCrystal) {
  ASSERT_EQ(rtcInit(), HAL_OK);

  EXPECT_EQ(RCC->BDCR & 0x8300U, 0x8100U) << "RTCSEL = LSE, RTCEN";
  EXPECT_NE(PWR->CR & (1U << 8), 0U) << "backup domain writable (DBP)";
  EXPECT_EQ(RTC->PRER, 0x007F00FFU) << "32768 Hz / 128 / 256 = 1 Hz";
  EXPECT_EQ(RTC->CR, 0U) << "24-hour format, no output";
  EXPECT_EQ(RTC->TR, 0x00171500U);
  EXPECT_EQ(RTC->DR, 0x00002101U) << "year 00, Monday, January, day 01";
  EXPECT_EQ(RTC->ISR & (1U << 7), 0U) << "initialisation mode left";
  EXPECT_EQ(RTC->WPR, 0xFFU) << "write protection back on";
  EXPECT_EQ(board().hrtc.State, HAL_RTC_STATE_READY);

  // On the chip, reading the time freezes the date's shadow register until the date is read, so
  // the time comes first and the date must follow.
  RTC_TimeTypeDef time = {};
  RTC_DateTypeDef date = {};
  ASSERT_EQ(HAL_RTC_GetTime(&board().hrtc, &time, RTC_FORMAT_BIN), HAL_OK);
  ASSERT_EQ(HAL_RTC_GetDate(&board().hrtc, &date, RTC_FORMAT_BIN), HAL_OK);
  EXPECT_EQ(time.Hours, 17);
  EXPECT_EQ(time.Minutes, 15);
  EXPECT_EQ(time.Seconds, 0);
  EXPECT_EQ(date.WeekDay, RTC_WEEKDAY_MONDAY);
  EXPECT_EQ(date.Month, RTC_MONTH_JANUARY);
  EXPECT_EQ(date.Date, 1);
  EXPECT_EQ(date.Year, 0);
}

TEST_F(RtcTest, CalendarTakesBinaryAndBcdAndRefusesImpossibleValues) {
  ASSERT_EQ(rtcInit(), HAL_OK);
  RTC_HandleTypeDef* const rtc = &board().hrtc;

  RTC_TimeTypeDef time = {};
  time.Hours = 0x23;
  time.Minutes = 0x59;
  time.Seconds = 0x58;
  ASSERT_EQ(HAL_RTC_SetTime(rtc, &time, RTC_FORMAT_BCD), HAL_OK);
  EXPECT_EQ(RTC->TR, 0x00235958U);

  // Sunday is weekday 7, and 7 << 13 = 0xE000. December as BCD 0x12 in bits 12 to 8 makes that
  // 0xF200, and the day adds 0x31.
  RTC_DateTypeDef date = {RTC_WEEKDAY_SUNDAY, RTC_MONTH_DECEMBER, 31, 99};
  ASSERT_EQ(HAL_RTC_SetDate(rtc, &date, RTC_FORMAT_BIN), HAL_OK);
  EXPECT_EQ(RTC->DR, 0x0099F231U);

  struct Time {
    uint8_t h, m, s;
  };
  // Each case puts a single field one past its limit, so the refusal can come from that field
  // alone.
  for (const Time& t : {Time{24, 0, 0}, Time{0, 60, 0}, Time{0, 0, 60}}) {
    RTC_TimeTypeDef bad = {};
    bad.Hours = t.h;
    bad.Minutes = t.m;
    bad.Seconds = t.s;
    EXPECT_EQ(HAL_RTC_SetTime(rtc, &bad, RTC_FORMAT_BIN), HAL_ERROR);
  }
  // The low digit of 0x1A is 10, which no BCD digit can be.
  RTC_TimeTypeDef notBcd = {};
  notBcd.Hours = 0x1A;
  EXPECT_EQ(HAL_RTC_SetTime(rtc, &notBcd, RTC_FORMAT_BCD), HAL_ERROR);
  for (const RTC_DateTypeDef& bad :
       {RTC_DateTypeDef{RTC_WEEKDAY_MONDAY, 13, 1, 0}, RTC_DateTypeDef{RTC_WEEKDAY_MONDAY, 1, 32, 0},
        RTC_DateTypeDef{0, 1, 1, 0}, RTC_DateTypeDef{RTC_WEEKDAY_MONDAY, 1, 1, 100}}) {
    RTC_DateTypeDef copy = bad;
    EXPECT_EQ(HAL_RTC_SetDate(rtc, &copy, RTC_FORMAT_BIN), HAL_ERROR);
  }
  // The registers still hold the last accepted values, so a refused call wrote nothing.
  EXPECT_EQ(RTC->TR, 0x00235958U);
  EXPECT_EQ(RTC->DR, 0x0099F231U);
}

TEST_F(RtcTest, ClockThatNeverEntersInitialisationModeTimesOutLocked) {
  // With INITF held at 0 the wait can end only by its tick limit. The old time must survive, and
  // write protection must be back on even on this failure path.
  hw().rtcEntersInitMode = false;
  const uint32_t start = HAL_GetTick();

  EXPECT_EQ(rtcInit(), HAL_TIMEOUT);

  EXPECT_GE(HAL_GetTick() - start, 1000U);
  EXPECT_LE(HAL_GetTick() - start, 1002U);
  EXPECT_EQ(RTC->WPR, 0xFFU);
  EXPECT_EQ(RTC->TR, 0x00094127U);
}

}  // namespace
}  // namespace f411test
