// The timing model on a test image of known cycle counts (timing.c): the
// instruction timings of a loop of loads, stores, a multiply and register
// lists, and a flash-resident loop of four flash lines under three wait
// states with and without the prefetch buffer and the instruction cache.
#include <gtest/gtest.h>

#include <cstring>

#include "CycleModel.h"
#include "EmulatorTestImages.h"
#include "MemoryImage.h"

namespace {

using emulator_test::testImage;
using emulator_test::word;

TEST(EmulatorTiming, LoopsTakeTheirDocumentedCyclesAndTheFlashItsWaitStates) {
  const std::string path = testImage("timing.elf");
  REQUIRE_IMAGE(path);
  emu::ImageTarget target(sim::TargetOptions{}, path);
  target.runUntil(100'000);
  // The image ends spinning where no interrupt can reach it.
  ASSERT_EQ(word(target, "finished"), 1U) << target.haltReason();
  EXPECT_EQ(target.haltReason().rfind("halted in main where no interrupt can reach it", 0), 0U)
      << target.haltReason();

  struct Case {
    const char* what;
    std::uint32_t cyclesPerPass;
  };
  const Case cases[] = {
      {"loads, stores, MUL, PUSH, POP, SUBS, BNE; no wait state", 18},
      {"30 NOPs, SUBS, BNE; no wait state", 33},
      {"three wait states for each of the four lines", 33 + 4 * 3},
      {"prefetch: only the jump back waits", 33 + 3},
      {"prefetch and cache: every line cached", 33},
      {"cache alone: every line cached", 33},
  };
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(word(target, "results", i), 100U * cases[i].cyclesPerPass) << cases[i].what;
  }
}

// A debugger's load puts other code where a block ran before: its timing
// is that of the new code, not of what was decoded there earlier.
TEST(EmulatorTiming, CodeWrittenIntoTheFlashIsTimedAsWritten) {
  emu::MemoryImage memory;
  emu::CycleModel timing(memory);
  auto place = [&memory](std::initializer_list<std::uint16_t> code) {
    std::size_t at = 0;
    for (const std::uint16_t halfword : code) {
      std::memcpy(memory.flash() + at, &halfword, 2);
      at += 2;
    }
  };
  constexpr std::uint32_t kBlock = soc::kFlash.base;
  place({0xBF00, 0xBF00});  // NOP; NOP
  const emu::CycleModel::Cost nops = timing.block(kBlock, 4);
  EXPECT_EQ(nops.instructions, 2U);
  EXPECT_EQ(nops.cycles, 2U);

  place({0xFBB0, 0xF0F1});  // UDIV r0, r0, r1: the same address and size
  timing.codeChanged();
  timing.breakFlow();
  const emu::CycleModel::Cost divide = timing.block(kBlock, 4);
  EXPECT_EQ(divide.instructions, 1U);
  EXPECT_EQ(divide.cycles, 12U);
}

}  // namespace
