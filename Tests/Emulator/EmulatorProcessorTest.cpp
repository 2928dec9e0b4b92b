// The processor on the emulated chip, with test images: what a run that
// goes wrong reports, exceptions as a Cortex-M4 takes them, and time that
// passes asleep or idle.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "EmulatorTestImages.h"
#include "workload.h"

namespace {

using emulator_test::testImage;
using emulator_test::word;

// Eight padded digits, as in the emulator's own messages, so that the result can be spliced into
// an expected text. With the prefix and the terminator it takes 11 of the 16 characters.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

TEST(EmulatorProcessor, UnmodelledRegisterStopsTheRunWithAddressAndInstruction) {
  const std::string path = testImage("unmodelled.elf");
  REQUIRE_IMAGE(path);
  emu::ImageTarget target(sim::TargetOptions{}, path);
  target.runUntil(1'000);
  ASSERT_TRUE(target.halted());
  // The load is the function's second instruction, after the literal load.
  const std::uint32_t load = *target.symbolAddress("read_tim2_counter") + 2;
  // Compared whole, unlike the fault reasons in the next test: the one part that depends on the
  // build, the instruction's address, is computed from the symbol table.
  EXPECT_EQ(target.haltReason(),
            "unmodelled register: 4-byte read of 0x40000024 (TIM2 +0x24) by the instruction at " + hex(load) +
                " (read_tim2_counter + 0x2) (at t=0.002 ms)");
  // Time goes on; the processor stays stopped.
  target.runUntil(50'000);
  // A halted target still moves its clock to the requested time, so a caller that waits for a
  // point in time does not hang on a stopped processor.
  EXPECT_EQ(target.now(), 50'000U);
  EXPECT_TRUE(target.halted());
}

TEST(EmulatorProcessor, FaultsEndTheRunWithTheReasonAndTheFunction) {
  struct Case {
    int fault;
    // Pieces of the message without the instruction addresses, which change with the build. Each
    // is searched for on its own, so their order is not checked, and the function names are left
    // open at the end because an offset may follow.
    std::vector<std::string> fragments;
  };
  // The number selects the image faultN.elf. In case 5 the vector address follows from the IRQ
  // number: IRQ 19 is exception 16 + 19 = 35, and 35 * 4 = 0x8c.
  const Case cases[] = {
      {1,
       {"bus fault: 4-byte read of 0x60000000, outside the chip's memory map by the instruction at ",
        "(read_unmapped"}},
      {2, {"undefined instruction de00 at ", "(undefined_instruction) (the chip raises a UsageFault)"}},
      {3,
       {"bus fault: instruction fetch from 0x70000000, outside the chip's memory map, jumped to by the "
        "instruction at ",
        "(jump_unmapped"}},
      {4, {"bus fault: 4-byte write to the flash at 0x08010000 by the instruction at ", "(write_flash"}},
      {5, {"IRQ 19 has no handler: its vector at 0x0000008c holds 0x00000000"}},
      {6,
       {"halted in Default_Handler, handling IRQ 6 (EXTI0) where no interrupt can reach it (spinning at "}},
      {7,
       {"GPIOA's clock is off (RCC AHB1ENR.GPIOAEN = 0): 4-byte write to 0x40020000 (GPIOA MODER) by the "
        "instruction at ",
        "(port_clock_off"}},
      {8, {"halted in stuck_masked with interrupts masked (spinning at "}},
      {9,
       {"HCLK 100 MHz needs 3 flash wait states but FLASH ACR.LATENCY is 0: the chip would fetch corrupt "
        "instructions: 4-byte write to 0x40023808 (RCC CFGR) by the instruction at ",
        "(overclock_flash"}},
      {10,
       {"a floating-point instruction ran without access to the FPU (SCB CPACR does not grant CP10 and CP11; "
        "the chip raises a UsageFault), before ",
        "(float_without_access"}},
  };
  for (const Case& c : cases) {
    const std::string path = testImage("fault" + std::to_string(c.fault) + ".elf");
    SCOPED_TRACE(path);
    // Skips this image only; the remaining cases still run.
    if (!emulator_test::haveFile(path)) continue;
    emu::ImageTarget target(sim::TargetOptions{}, path);
    target.runUntil(10'000);
    ASSERT_TRUE(target.halted());
    for (const std::string& fragment : c.fragments) {
      EXPECT_NE(target.haltReason().find(fragment), std::string::npos) << target.haltReason();
    }
  }
}

TEST(EmulatorProcessor, SetUpsTheChipCannotHaveAreNotedWithTheFunction) {
  // These set-ups leave the processor running and are reported through notes(), whereas the faults
  // above end the run with a haltReason().
  const std::pair<int, std::vector<std::string>> cases[] = {
      {1,
       {"PA10 is a push-pull output but the board drives that line (COL0) too: the two drivers short each "
        "other",
        "(drive_keypad_column"}},
      {2,
       {"the PLL started with settings outside the chip's ranges (RCC PLLCFGR): PLLQ 1 (2 to 15), VCO input "
        "4 MHz (1 MHz to 2 MHz)",
        "(pll_out_of_range"}},
  };
  for (const auto& [setup, fragments] : cases) {
    const std::string path = testImage("setup" + std::to_string(setup) + ".elf");
    SCOPED_TRACE(path);
    if (!emulator_test::haveFile(path)) continue;
    emu::ImageTarget target(sim::TargetOptions{}, path);
    target.runUntil(10'000);
    EXPECT_FALSE(target.halted()) << target.haltReason();
    // Guards the notes()[0] below and also fails if the image draws a second, unexpected note.
    ASSERT_EQ(target.notes().size(), 1U);
    for (const std::string& fragment : fragments) {
      EXPECT_NE(target.notes()[0].find(fragment), std::string::npos) << target.notes()[0];
    }
  }
}

// Runs the exceptions image to its end, once for the tests that read it.
class EmulatorExceptions : public testing::Test {
 protected:
  // Leaves target_ null when the image is absent, so SetUp has to check for the file before it
  // dereferences the pointer.
  static void SetUpTestSuite() {
    const std::string path = testImage("exceptions.elf");
    if (!emulator_test::haveFile(path)) return;
    target_ = std::make_unique<emu::ImageTarget>(sim::TargetOptions{}, path);
    // Advances in steps of 100 ms of virtual time and stops soon after the image sets done. An
    // image that never finishes ends the loop at 5 s, and SetUp then reports it.
    for (sim::TimeUs t = 100'000; t <= 5'000'000 && word(*target_, "done") != 1; t += 100'000)
      target_->runUntil(t);
  }
  static void TearDownTestSuite() { target_.reset(); }

  // A fatal failure here keeps the test body from running. The halt is checked before done, so a
  // crashed image shows its reason and not just an unset flag.
  void SetUp() override {
    REQUIRE_IMAGE(testImage("exceptions.elf"));
    ASSERT_FALSE(target_->halted()) << target_->haltReason();
    ASSERT_EQ(word(*target_, "done"), 1U);
  }

  // Reads one of the image's parallel logs, which share eventCount as their length: index i refers
  // to the same event in events, threadSteps and excReturn.
  static std::vector<std::uint32_t> array(const std::string& symbol) {
    std::vector<std::uint32_t> values;
    const std::uint32_t count = word(*target_, "eventCount");
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(word(*target_, symbol, i));
    return values;
  }

  // Shared by the tests of this suite, which only read from it, so their order does not matter. A
  // test that ran it further would change what the others see.
  static std::unique_ptr<emu::ImageTarget> target_;
};

std::unique_ptr<emu::ImageTarget> EmulatorExceptions::target_;

// Exception numbers, not IRQ numbers: an IRQ's exception number is 16 higher, so IRQ 26 is 42 and
// IRQ 56 is 72.
constexpr std::uint32_t kSysTick = 15, kIrq24 = 40, kIrq25 = 41, kIrq26 = 42, kIrq56 = 72;
// Added to the exception number when a handler leaves, so 1042 is the exit from IRQ 26 and cannot
// be confused with an entry.
constexpr std::uint32_t kExit = 1000;

TEST_F(EmulatorExceptions, PendingExceptionsRunByPriorityThenNumberAndPreemptOnlyByGroupPriority) {
  const std::vector<std::uint32_t> expected = {
      // Equal priorities: by exception number, one after the other.
      kSysTick, kExit + kSysTick, kIrq26, kExit + kIrq26, kIrq56, kExit + kIrq56,
      // IRQ 56 at a higher priority than IRQ 26 comes first.
      kIrq56, kExit + kIrq56, kIrq26, kExit + kIrq26,
      // A higher group priority preempts a running handler...
      kIrq24, kIrq25, kExit + kIrq25, kExit + kIrq24,
      // ... but not with PRIGROUP 7, where all share one group.
      kIrq24, kExit + kIrq24, kIrq25, kExit + kIrq25};
  EXPECT_EQ(array("events"), expected);
}

TEST_F(EmulatorExceptions, HandlersChainWithoutReturningToTheInterruptedCode) {
  // The interrupted loop's step count at each event of a group (the
  // interrupt lands at a block boundary, so a group may start a step late):
  // no step ran while the group's handlers followed one another.
  const std::vector<std::uint32_t> steps = array("threadSteps");
  // Half-open index ranges that follow the four commented groups of the expected events above: 6 +
  // 4 + 4 + 4 = 18.
  const std::vector<std::pair<std::size_t, std::size_t>> groups = {{0, 6}, {6, 10}, {10, 14}, {14, 18}};
  ASSERT_EQ(steps.size(), 18U);
  for (const auto& [first, end] : groups) {
    for (std::size_t i = first; i < end; ++i) EXPECT_EQ(steps[i], steps[first]) << "event " << i;
  }
  // The loop did advance between these groups, so the equal counts within a group are not just the
  // sign of a counter that never moves.
  EXPECT_LT(steps[0], steps[6]);
  EXPECT_LT(steps[6], steps[10]);
  EXPECT_LT(steps[10], steps[14]);
  // EXC_RETURN: to thread mode on the main stack, to handler mode when nested.
  const std::vector<std::uint32_t> entries = {0, 2, 4, 6, 8, 10, 11, 14, 16};
  // One value for each entry event listed above. Only event 11, where IRQ 25 preempts the handler
  // of IRQ 24, returns to handler mode and so ends in 1 instead of 9.
  const std::vector<std::uint32_t> expected = {0xFFFFFFF9U, 0xFFFFFFF9U, 0xFFFFFFF9U,
                                               0xFFFFFFF9U, 0xFFFFFFF9U, 0xFFFFFFF9U,
                                               0xFFFFFFF1U, 0xFFFFFFF9U, 0xFFFFFFF9U};
  const std::vector<std::uint32_t> lr = array("excReturn");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(lr.at(entries[i]), expected[i]) << "event " << entries[i];
  }
}

TEST_F(EmulatorExceptions, InterruptedFloatingPointAndSoftDoubleCodeKeepsEveryBit) {
  EXPECT_GT(word(*target_, "sysTicks"), 1000U);  // the handler's own FP work ran often
  // The host runs the same workload natively as the reference, so a register or flag lost across
  // an interrupt shows up as a different result.
  const double expected = workload(8000);
  std::uint64_t expectedBits = 0;
  std::memcpy(&expectedBits, &expected, sizeof expected);
  const std::uint32_t address = *target_->symbolAddress("result");
  // The chip is little-endian, so the low half of the double is at the symbol's address and the
  // high half 4 bytes further.
  const std::uint64_t bits =
      (std::uint64_t{*target_->readWord(address + 4)} << 32) | *target_->readWord(address);
  double computed = 0;
  std::memcpy(&computed, &bits, sizeof computed);
  // Comparing the bits makes a difference in the last place count; the doubles serve only to make
  // the message readable.
  EXPECT_EQ(bits, expectedBits) << computed << " != " << expected;
}

TEST(EmulatorProcessor, TimePassesAsleepAndInIdleLoopsTickForTick) {
  const std::string path = testImage("sleep.elf");
  REQUIRE_IMAGE(path);
  emu::ImageTarget target(sim::TargetOptions{}, path);
  // Half a millisecond before the 1000th tick, so the count must be exactly 999: a tick lost or
  // added while asleep or idle would show.
  target.runUntil(999'500);
  EXPECT_FALSE(target.halted()) << target.haltReason();
  EXPECT_EQ(word(target, "asleepUntil"), 500U);
  EXPECT_EQ(word(target, "ticks"), 999U);
  target.runUntil(1'100'000);
  EXPECT_EQ(word(target, "busyUntil"), 1000U);
  ASSERT_TRUE(target.halted());
  EXPECT_EQ(target.haltReason().rfind("halted in stop_here with interrupts masked (spinning at ", 0), 0U)
      << target.haltReason();
  EXPECT_EQ(word(target, "ticks"), 1000U);  // the masked SysTick stays pending
}

}  // namespace
