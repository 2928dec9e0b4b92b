// The general-purpose timers: prescaler, reload, update flag and one-pulse mode.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, TimerUpdatesFollowPrescalerReloadAndTimerClock) {
  struct Case {
    bool fast;  // 100 MHz from the PLL, else the 16 MHz HSI
    std::uint32_t prescaler, reload;
    std::uint64_t periodNs;
  };
  const Case cases[] = {{false, 15, 999, 1'000'000},
                        {false, 1599, 9, 1'000'000},
                        {true, 99, 999, 1'000'000},
                        {true, 0, 9999, 100'000},
                        {true, 49, 1000, 500'500}};  // the buzzer's 2 MHz count
  std::uint64_t start = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "PSC " << c.prescaler << ", ARR " << c.reload);
    if (c.fast && clock_.cpuHz() != 100'000'000U) runAt100MHz();
    set(RCC_APB2ENR, 1U << 18);
    write(TIM11 + TIM_CR1, 0);
    write(TIM11 + TIM_PSC, c.prescaler);
    write(TIM11 + TIM_ARR, c.reload);
    write(TIM11 + TIM_EGR, 1);  // UG: loads PSC, raises UIF
    EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U);
    write(TIM11 + TIM_SR, ~1U);
    start += 10'000;
    at(start);
    write(TIM11 + TIM_CR1, 1);
    for (std::uint64_t update = 1; update <= 3; ++update) {
      const std::uint64_t due =
          start + (update * c.periodNs + 999) / 1000;  // the first whole us at or after it
      at(due - 1);
      EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 0U) << "update " << update;
      at(due);
      EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U) << "update " << update;
      write(TIM11 + TIM_SR, ~1U);
    }
    start = nowUs();
  }
}

TEST_F(ChipBench, TimerStartedWithItsUpdateFlagInterruptsAtOnce) {
  set(RCC_APB2ENR, 1U << 18);
  chip_.exceptions().setIrqEnabled(26, true);
  write(TIM11 + TIM_PSC, 15);
  write(TIM11 + TIM_ARR, 999);
  write(TIM11 + TIM_EGR, 1);
  write(TIM11 + TIM_DIER, 1);
  EXPECT_TRUE(pending(kIrq26));  // UIF from the initialisation, now enabled
  clearPending(kIrq26);
  EXPECT_TRUE(pending(kIrq26));  // the request holds while UIF is set
  write(TIM11 + TIM_SR, ~1U);
  clearPending(kIrq26);
  write(TIM11 + TIM_CR1, 1);
  at(999);
  EXPECT_FALSE(pending(kIrq26));
  at(1000);
  EXPECT_TRUE(pending(kIrq26));
}

TEST_F(ChipBench, TimerInOnePulseModeStopsAtItsFirstUpdate) {
  set(RCC_APB2ENR, 1U << 18);
  write(TIM11 + TIM_PSC, 15);  // 1 MHz at the 16 MHz reset clock
  write(TIM11 + TIM_ARR, 999);
  write(TIM11 + TIM_EGR, 1);
  write(TIM11 + TIM_SR, ~1U);
  write(TIM11 + TIM_CR1, (1U << 3) | 1U);  // OPM, CEN
  EXPECT_EQ(read(TIM11 + TIM_CR1), (1U << 3) | 1U) << "TIM11 keeps OPM";
  at(1000);
  EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U);
  EXPECT_EQ(read(TIM11 + TIM_CR1), 1U << 3) << "the update cleared CEN";
  write(TIM11 + TIM_SR, ~1U);
  at(3000);
  EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 0U) << "no second pulse";
}

}  // namespace
}  // namespace soc_test
