// The RTC: its calendar across days and the leap day.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, RtcCountsItsCalendarAcrossDaysAndTheLeapDay) {
  set(RCC_APB1ENR, 1U << 28);
  set(PWR_CR, 1U << 8);
  write(RCC_BDCR, 1U | (1U << 8) | (1U << 15));  // LSE on, RTC from the LSE, RTC on
  write(RTC_ISR, 1U << 7);                       // INIT without the key: ignored
  EXPECT_EQ(read(RTC_ISR) & (1U << 6), 0U);
  ASSERT_FALSE(notes_.notes().empty());
  EXPECT_NE(notes_.notes().back().find("RTC ISR.INIT was ignored: RTC registers are locked (write 0xCA, 0x53 "
                                       "to RTC WPR first)"),
            std::string::npos)
      << notes_.notes().back();
  write(RTC_WPR, 0xCA);
  write(RTC_WPR, 0x53);
  write(RTC_ISR, 1U << 7);
  // INITF and RSF follow two periods of the 32.768 kHz clock later, 61 us.
  const std::uint64_t init = nowUs();
  EXPECT_EQ(read(RTC_ISR) & (1U << 6), 0U);
  at(init + 62);
  ASSERT_EQ(read(RTC_ISR) & (1U << 6), 1U << 6);  // INITF
  write(RTC_TR, 0x00235950);                      // 23:59:50
  write(RTC_DR, 0x00002228);                      // 2000-02-28, Monday
  write(RTC_ISR, 0);
  const std::uint64_t start = nowUs();
  EXPECT_EQ(read(RTC_ISR) & ((1U << 6) | (1U << 5)), 0U);  // neither INITF nor yet RSF
  at(start + 62);
  EXPECT_EQ(read(RTC_ISR) & (1U << 5), 1U << 5);  // RSF
  at(start + 9'999'999);
  EXPECT_EQ(read(RTC_TR), 0x00235959U);
  at(start + 10'000'000);
  EXPECT_EQ(read(RTC_TR), 0U);
  EXPECT_EQ(read(RTC_DR), 0x00004229U);  // Tuesday, February 29
  at(start + 10'000'000 + 86'400'000'000ULL);
  EXPECT_EQ(read(RTC_DR), 0x00006301U);  // Wednesday, March 1
}

}  // namespace
}  // namespace soc_test
