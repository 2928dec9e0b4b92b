// The buzzer's timer TIM1 (time base, toggle channel 1, break unit, start
// and stop of the channel) and the service tick's timer TIM11 (time base,
// update interrupt at once after the start), with their interrupt lines.
#include <gtest/gtest.h>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

// A copy of a timer's configuration, count and compare registers, taken before and after a call
// that must be refused, to prove that the call changed none of them. SR and EGR are not part of
// it, so a changed status flag would go unnoticed by the comparison.
struct TimerRegisters {
  uint32_t cr1, cr2, smcr, dier, ccmr1, ccer, cnt, psc, arr, rcr, ccr1, bdtr;
  bool operator==(const TimerRegisters& o) const {
    return cr1 == o.cr1 && cr2 == o.cr2 && smcr == o.smcr && dier == o.dier && ccmr1 == o.ccmr1 &&
           ccer == o.ccer && cnt == o.cnt && psc == o.psc && arr == o.arr && rcr == o.rcr && ccr1 == o.ccr1 &&
           bdtr == o.bdtr;
  }
};

// The list is positional, so its order must match the declaration order of TimerRegisters.
// Swapping two entries would still compile, as the members share one type.
TimerRegisters snapshot(const TIM_TypeDef* t) {
  return {t->CR1, t->CR2, t->SMCR, t->DIER, t->CCMR1, t->CCER,
          t->CNT, t->PSC, t->ARR,  t->RCR,  t->CCR1,  t->BDTR};
}

// The clock set-up comes before the timers because the expected prescalers assume a 100 MHz timer
// clock.
class TimerTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(systemClockConfig(), HAL_OK);
    gpioInit();
  }
};

TEST_F(TimerTest, BuzzerTimerCountsAt2MHzWithChannelOneToggling) {
  ASSERT_EQ(tim1Init(), HAL_OK);
  // Carries out the update event that the set-up requested through EGR, which leaves the update
  // flag set in SR.
  settle();

  // The prescaler divides by PSC + 1, so 100 MHz / 50 = 2 MHz. The output toggles once per timer
  // period, so a full tone cycle takes two periods, and ARR + 1 is the cycle length in
  // microseconds.
  EXPECT_EQ(TIM1->PSC, 49U);
  EXPECT_EQ(TIM1->ARR, 1000U);
  EXPECT_EQ(TIM1->RCR, 0U);
  EXPECT_EQ(TIM1->CR1, 0x0080U) << "up-counting, ARR preloaded, not counting yet";
  EXPECT_EQ(TIM1->CR2, 0U) << "TRGO reset, idle states low";
  EXPECT_EQ(TIM1->SMCR, 0U) << "internal clock, no master/slave";
  EXPECT_EQ(TIM1->CCMR1, 0x0030U) << "channel 1 output, toggle on match";
  EXPECT_EQ(TIM1->CCR1, 1U);
  EXPECT_EQ(TIM1->CCER, 0U) << "configured, not started";
  EXPECT_EQ(TIM1->BDTR, 0x2000U) << "break off with high polarity, no dead time, main output off";
  EXPECT_EQ(TIM1->DIER, 0U) << "TIM1 raises no interrupt";
  EXPECT_EQ(board().htim1.ChannelState[0], HAL_TIM_CHANNEL_STATE_READY);
}

TEST_F(TimerTest, ChannelStartsOnceAndStopsWithMainOutputAndCounter) {
  ASSERT_EQ(tim1Init(), HAL_OK);
  TIM_HandleTypeDef& htim1 = board().htim1;

  ASSERT_EQ(HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1), HAL_OK);
  EXPECT_EQ(TIM1->CCER, 0x0001U);
  // Starting adds the main output enable, bit 15, to the 0x2000 left by the set-up. Without it
  // TIM1 drives no output even with the channel enabled.
  EXPECT_EQ(TIM1->BDTR, 0xA000U);
  EXPECT_EQ(TIM1->CR1 & 0x1U, 1U);
  EXPECT_EQ(htim1.ChannelState[0], HAL_TIM_CHANNEL_STATE_BUSY);

  // A start of the running channel is refused and changes nothing.
  TIM1->ARR = 2000;
  // ARR now differs from the value the set-up wrote, so a refused start that reloaded the settings
  // would show in the comparison.
  const TimerRegisters running = snapshot(TIM1);
  EXPECT_EQ(HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1), HAL_ERROR);
  EXPECT_EQ(snapshot(TIM1), running);
  EXPECT_EQ(htim1.ChannelState[0], HAL_TIM_CHANNEL_STATE_BUSY);

  // A recognisable count shows that stopping only halts the counter and does not reset it.
  TIM1->CNT = 777;
  ASSERT_EQ(HAL_TIM_OC_Stop(&htim1, TIM_CHANNEL_1), HAL_OK);
  EXPECT_EQ(TIM1->CCER, 0U);
  EXPECT_EQ(TIM1->BDTR, 0x2000U);
  EXPECT_EQ(TIM1->CR1 & 0x1U, 0U);
  EXPECT_EQ(TIM1->CNT, 777U) << "the count stays where it stopped";
  EXPECT_EQ(htim1.ChannelState[0], HAL_TIM_CHANNEL_STATE_READY);

  // The stop returned the channel to READY, so the same start that was refused above is accepted
  // again.
  EXPECT_EQ(HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1), HAL_OK);
}

TEST_F(TimerTest, ChannelsTheTimerLacksAreRefused) {
  ASSERT_EQ(tim1Init(), HAL_OK);
  ASSERT_EQ(tim11Init(), HAL_OK);
  const TimerRegisters before = snapshot(TIM11);
  // TIM11 has channel 1 only. The second call passes a code that names no channel at all.
  EXPECT_EQ(HAL_TIM_OC_Start(&board().htim11, TIM_CHANNEL_2), HAL_ERROR);
  EXPECT_EQ(HAL_TIM_OC_Start(&board().htim1, 0x3U), HAL_ERROR);
  EXPECT_EQ(snapshot(TIM11), before);
}

TEST_F(TimerTest, ServiceTickTimerInterruptsEveryMillisecondFromItsStart) {
  ASSERT_EQ(tim1Init(), HAL_OK);
  ASSERT_EQ(tim11Init(), HAL_OK);
  settle();
  // 100 MHz / 100 = 1 MHz, and counting 0 to 999 takes 1000 steps, so an update comes every 1 ms.
  EXPECT_EQ(TIM11->PSC, 99U);
  EXPECT_EQ(TIM11->ARR, 999U);
  EXPECT_EQ(TIM11->CR1, 0x0080U);
  EXPECT_EQ(TIM11->CCMR1, 0U) << "channel 1 frozen (timing), never started";
  EXPECT_EQ(TIM11->CCER, 0U);

  ASSERT_EQ(HAL_TIM_Base_Start_IT(&board().htim11), HAL_OK);
  EXPECT_EQ(TIM11->DIER, 0x0001U) << "only the update interrupt";
  EXPECT_EQ(TIM11->CR1, 0x0081U);
  EXPECT_EQ(TIM11->SR & 0x1U, 1U) << "the set-up's update event is pending: the first tick comes at once";

  // The shared line 26 as the firmware serves it: TIM1 first, then TIM11.
  HAL_TIM_IRQHandler(&board().htim1);
  // Both timers have their update flag set by now, but only TIM11 has the interrupt enabled in
  // DIER. The handler must check both, or the shared line would also report TIM1.
  HAL_TIM_IRQHandler(&board().htim11);
  ASSERT_EQ(calls().periodElapsed.size(), 1U) << "TIM1's pending update is not enabled, so not served";
  EXPECT_EQ(calls().periodElapsed[0], &board().htim11);
  EXPECT_EQ(TIM11->SR & 0x1U, 0U) << "update flag cleared";

  HAL_TIM_IRQHandler(&board().htim11);
  EXPECT_EQ(calls().periodElapsed.size(), 1U) << "no event, no call";
}

TEST_F(TimerTest, TimerInterruptLinesAreEnabledAtPriorityZero) {
  dmaInit();
  ASSERT_EQ(tim1Init(), HAL_OK);
  ASSERT_EQ(tim11Init(), HAL_OK);

  EXPECT_EQ(hw().nvicEnabled[0], (1U << 24) | (1U << 25) | (1U << 26));
  // Each word covers 32 lines, so IRQ 56 is bit 24 of word 1.
  EXPECT_EQ(hw().nvicEnabled[1], 1U << (56 - 32));  // DMA2 stream 0
  // The priority registers start at offset 0x400 of the system control space, with one byte for
  // each line.
  for (uint32_t irq : {24U, 25U, 26U, 56U}) EXPECT_EQ(scsByte(0x400 + irq), 0U) << "IRQ " << irq;
}

TEST_F(TimerTest, BaseInitRefusesSettingsTheTimerCannotHold) {
  TIM_HandleTypeDef tim = {};
  tim.Instance = TIM11;
  tim.Init.Period = 0x10000;  // 16-bit counter
  EXPECT_EQ(HAL_TIM_Base_Init(&tim), HAL_ERROR);
  // The period is valid again, so the next refusal can come only from the counting direction.
  tim.Init.Period = 999;
  tim.Init.CounterMode = TIM_COUNTERMODE_DOWN;  // TIM11 counts up only
  EXPECT_EQ(HAL_TIM_Base_Init(&tim), HAL_ERROR);
  // ARR still has its reset value and the handle its reset state, so the refused calls stopped
  // before touching either.
  EXPECT_EQ(TIM11->ARR, 0U);
  EXPECT_EQ(tim.State, HAL_TIM_STATE_RESET);

  TIM_BreakDeadTimeConfigTypeDef breakConfig = {};
  breakConfig.BreakFilter = 1;  // this TIM1 has no break filter
  // tim1Init has not run here, so the handle is bound to the timer by hand.
  board().htim1.Instance = TIM1;
  EXPECT_EQ(HAL_TIMEx_ConfigBreakDeadTime(&board().htim1, &breakConfig), HAL_ERROR);
}

}  // namespace
}  // namespace f411test
