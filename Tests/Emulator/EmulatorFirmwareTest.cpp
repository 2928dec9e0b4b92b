// The flash image itself on the emulated chip: the stop when the crystal
// fails, the service tick's figures, and the millisecond counter started
// near its wrap. (Every scenario file also runs on the image: the
// scenario.image.* tests.)
#include <gtest/gtest.h>

#include "EmulatorTestImages.h"

namespace {

using emulator_test::word;

const std::string kFirmware = CALC_FIRMWARE_ELF;

TEST(EmulatorFirmware, WithoutTheCrystalTheImageStopsInErrorHandlerWithTheDisplayDark) {
  REQUIRE_IMAGE(kFirmware);
  sim::TargetOptions options;
  options.lseFault = true;
  options.statistics = true;
  emu::ImageTarget target(options, kFirmware);
  // LSE_STARTUP_TIMEOUT is 5000 ms, during the clock set-up.
  target.runUntil(4'900'000);
  EXPECT_FALSE(target.halted()) << target.haltReason();
  target.runUntil(5'200'000);
  ASSERT_TRUE(target.halted());
  EXPECT_EQ(target.haltReason().rfind("halted in Error_Handler with interrupts masked", 0), 0U)
      << target.haltReason();
  EXPECT_EQ(target.board().display(target.now()), board::DisplayState{});
  EXPECT_EQ(target.serviceTick().ticks, 0U);  // no service tick ever ran
}

TEST(EmulatorFirmware, ServiceTickRunsEveryMillisecondWellWithinItsBudget) {
  REQUIRE_IMAGE(kFirmware);
  sim::TargetOptions options;
  options.statistics = true;
  emu::ImageTarget target(options, kFirmware);
  target.runUntil(3'000'000);
  ASSERT_FALSE(target.halted()) << target.haltReason();
  const emu::ServiceTickFigures tick = target.serviceTick();
  EXPECT_EQ(tick.cpuHz, 100'000'000U);
  EXPECT_GE(tick.ticks, 2990U);
  EXPECT_LE(tick.ticks, 3000U);
  EXPECT_GT(tick.minInstructions, 0U);
  EXPECT_LE(tick.minInstructions, tick.medianInstructions);
  EXPECT_LE(tick.medianInstructions, tick.maxInstructions);
  // Every instruction takes at least a cycle; entry and return more.
  EXPECT_GT(tick.minCycles, tick.minInstructions);
  EXPECT_GT(tick.medianCycles, tick.medianInstructions);
  EXPECT_LE(tick.minCycles, tick.medianCycles);
  EXPECT_LE(tick.medianCycles, tick.maxCycles);
  EXPECT_LT(tick.maxCycles, 50'000U);  // half of the 100,000 cycles of 1 ms
  const std::string report = emu::imageStatisticsReport(target);
  EXPECT_EQ(report.rfind("service tick: instructions min ", 0), 0U) << report;
  EXPECT_NE(report.find("\nservice tick: cycles min "), std::string::npos) << report;
  EXPECT_NE(report.find(" % of the 1 ms budget)\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" simulated seconds per wall second\n"), std::string::npos) << report;
  EXPECT_NE(report.find("IRQ 26 (TIM1_TRG_COM_TIM11), handler "), std::string::npos) << report;
  EXPECT_NE(report.find("(TIM1_TRG_COM_TIM11_IRQHandler)"), std::string::npos) << report;
  EXPECT_TRUE(target.notes().empty()) << target.notes().front();
}

TEST(EmulatorFirmware, MillisecondCounterStartsWhereAskedAndWraps) {
  REQUIRE_IMAGE(kFirmware);
  sim::TargetOptions options;
  options.tickStartMs = 0xFFFFFFFFU - 199U;  // 200 ms before the wrap
  emu::ImageTarget target(options, kFirmware);
  target.runUntil(100'500);
  const std::uint32_t before = word(target, "uwTick");
  EXPECT_GE(before, options.tickStartMs + 99U);
  EXPECT_LE(before, options.tickStartMs + 100U);
  target.runUntil(300'500);
  EXPECT_LE(word(target, "uwTick"), 101U);
}

}  // namespace
