// RCC and PWR: the clock switch, the backup domain and the 32.768 kHz crystal.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, ClockSwitchWaitsForItsSourceAndTheBackupDomainForDbp) {
  write(FLASH_ACR, 3);
  set(RCC_APB1ENR, 1U << 28);
  write(PWR_CR, 3U << 14);  // voltage scale 1, for 100 MHz
  write(RCC_PLLCFGR, 8U | (100U << 6) | (4U << 24));
  write(RCC_CFGR, (4U << 10) | 2U);  // the PLL, still off; APB1 at HCLK / 2
  EXPECT_EQ((read(RCC_CFGR) >> 2) & 3U, 0U);
  EXPECT_EQ(clock_.cpuHz(), 16'000'000U);
  set(RCC_CR, 1U << 24);
  EXPECT_EQ(read(RCC_CR) & (1U << 25), 1U << 25);  // PLLRDY
  EXPECT_EQ((read(RCC_CFGR) >> 2) & 3U, 2U);
  EXPECT_EQ(clock_.cpuHz(), 100'000'000U);

  write(RCC_BDCR, 1);  // LSEON, with the backup domain still protected
  EXPECT_EQ(read(RCC_BDCR), 0U);
  ASSERT_EQ(notes_.notes().size(), 1U) << notes_.notes().front();
  EXPECT_EQ(
      notes_.notes()[0].rfind("a write to RCC BDCR was ignored: the backup domain is write-protected", 0),
      0U);
  set(PWR_CR, 1U << 8);  // DBP
  write(RCC_BDCR, 1);
  EXPECT_EQ(read(RCC_BDCR), 3U);  // LSEON, LSERDY
}

// A core whose timing follows the chip's set-up learns of it by subscribing:
// ACR after each write of it, the clocks after each change (and only then).
TEST_F(ChipBench, TellsSubscribersOfFlashAccessAndClockChanges) {
  std::vector<std::uint32_t> acrs;
  std::vector<std::uint32_t> pclk1s;
  chip_.onFlashAccessWritten([&](std::uint32_t acr) { acrs.push_back(acr); });
  chip_.onClocksChanged([&] { pclk1s.push_back(chip_.rcc().clocks().pclk1); });

  write(FLASH_ACR, 0x703);     // 3 wait states, prefetch, both caches
  set(RCC_APB1ENR, 1U << 28);  // a clock gate: the clocks stay
  write(PWR_CR, 3U << 14);
  write(RCC_PLLCFGR, 8U | (100U << 6) | (4U << 24));
  EXPECT_TRUE(pclk1s.empty());
  write(RCC_CFGR, (4U << 10) | 2U);  // APB1 at HCLK / 2; the PLL still off
  EXPECT_EQ(pclk1s, std::vector<std::uint32_t>{8'000'000U});
  set(RCC_CR, 1U << 24);
  ASSERT_EQ((read(RCC_CFGR) >> 2) & 3U, 2U);

  EXPECT_EQ(acrs, std::vector<std::uint32_t>{0x703U});
  EXPECT_EQ(pclk1s.back(), 50'000'000U);
}

// The RTC's clock signal runs only once RTCEN is set and while its source
// runs; a backup domain reset stops it.
TEST_F(ChipBench, RtcClockFollowsItsSourceAndRtcen) {
  set(RCC_APB1ENR, 1U << 28);
  set(PWR_CR, 1U << 8);
  write(RCC_BDCR, 1U | (1U << 8));  // LSEON, RTCSEL = LSE
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 0U) << "no RTCEN yet";
  set(RCC_BDCR, 1U << 15);  // RTCEN
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 32'768U);
  write(RCC_BDCR, (1U << 8) | (1U << 15));  // the crystal off
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 0U);
  write(RCC_BDCR, 1U | (1U << 8) | (1U << 15));
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 32'768U);
  write(RCC_BDCR, 1U << 16);  // BDRST
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 0U);
}

class ChipBenchWithoutCrystal : public ChipBench {
 protected:
  ChipBenchWithoutCrystal() : ChipBench(true) {}
};

TEST_F(ChipBenchWithoutCrystal, LseNeverBecomesReady) {
  set(RCC_APB1ENR, 1U << 28);
  set(PWR_CR, 1U << 8);
  write(RCC_BDCR, 1U | (1U << 8) | (1U << 15));  // LSEON, RTCSEL = LSE, RTCEN
  at(10'000'000);
  EXPECT_EQ(read(RCC_BDCR) & 3U, 1U);
  EXPECT_EQ(chip_.rcc().rtcClock().hz(), 0U) << "the RTC gets no clock";
}

}  // namespace
}  // namespace soc_test
