// The native core with a small firmware of its own: the chip model's
// reports name the firmware function, virtual time passes where the
// firmware waits, and an access that bypasses the register type faults at
// once with a report.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HostTarget.h"

namespace {

class NativeCoreTest : public ::testing::Test {
 protected:
  // Powers the probe firmware on with `probe` selecting what main() does.
  void powerOn(std::uint32_t probe) {
    target = std::make_unique<host::HostTarget>(sim::TargetOptions{}, NATIVE_PROBE_FIRMWARE);
    *static_cast<volatile std::uint32_t*>(target->firmwareSymbol("probe")) = probe;
  }
  std::uint32_t result() const {
    return *static_cast<volatile std::uint32_t*>(target->firmwareSymbol("probeResult"));
  }

  std::unique_ptr<host::HostTarget> target;
};

TEST_F(NativeCoreTest, MisuseHaltsWithTheModelsReportNamingTheFunction) {
  struct Case {
    std::uint32_t probe;
    const char* report;
    const char* function;
  };
  const Case cases[] = {
      {1, "GPIOA's clock is off (RCC AHB1ENR.GPIOAEN = 0): 4-byte write to 0x40020000 (GPIOA MODER)",
       "by writeWithClockOff+"},
      {2, "unmodelled register: 4-byte read of 0x40000024 (TIM2 +0x24)", "by readUnmodelledTimer+"},
      {4,
       "IRQ 26 (TIM1_TRG_COM_TIM11) is enabled and pending, but the firmware defines no "
       "TIM1_TRG_COM_TIM11_IRQHandler",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    powerOn(c.probe);
    target->runUntil(5000);
    ASSERT_TRUE(target->halted());
    EXPECT_NE(target->haltReason().find(c.report), std::string::npos) << target->haltReason();
    EXPECT_NE(target->haltReason().find(c.function), std::string::npos) << target->haltReason();
    target.reset();
  }
}

TEST_F(NativeCoreTest, SetUpsTheChipCannotHaveAreNotedNamingTheFunction) {
  struct Case {
    std::uint32_t probe;
    const char* note;
    const char* function;
  };
  const Case cases[] = {
      {5,
       "PA10 is a push-pull output but the board drives that line (COL0) too: the two drivers short each "
       "other",
       "driveKeypadColumn+"},
      {6,
       "the PLL started with settings outside the chip's ranges (RCC PLLCFGR): PLLQ 1 (2 to 15), VCO input "
       "4 MHz (1 MHz to 2 MHz)",
       "pllOutOfRange+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    powerOn(c.probe);
    target->runUntil(5000);
    EXPECT_FALSE(target->halted()) << target->haltReason();
    const std::vector<std::string> notes = target->diagnostics();
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(c.function), std::string::npos) << notes[0];
    target.reset();
  }
}

TEST_F(NativeCoreTest, TimePassesWhereTheFirmwareWaits) {
  powerOn(0);
  // HAL_Delay(9) waits 9 to 10 ms: one pass per 10 ms of the SysTick, which
  // started a few microseconds after power-on.
  target->runUntil(999'000);
  EXPECT_EQ(result(), 99U);
  target->runUntil(1'000'100);
  EXPECT_FALSE(target->halted()) << target->haltReason();
  EXPECT_EQ(result(), 100U);
  EXPECT_EQ(target->now(), 1'000'100U);
}

TEST_F(NativeCoreTest, ARawAccessToThePeripheralWindowFaultsWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        powerOn(3);
        target->runUntil(1000);
      },
      "the firmware accessed the peripheral register at 0x40020010 directly, bypassing the register type");
}

}  // namespace
