// The instruction classes that decide whether a spinning loop may be
// skipped: a store or a mask change counted as harmless would let the
// emulator skip code that has effects.
#include <gtest/gtest.h>

#include "ThumbCode.h"

namespace {

struct Encoding {
  const char* text;
  std::uint16_t first, second;
};

TEST(EmulatorThumbCode, StoresMaskChangesSleepAndTrapsHaveEffects) {
  const Encoding withEffects[] = {
      {"str r0, [r1]", 0x6008, 0},
      {"strb r0, [r1, #1]", 0x7048, 0},
      {"strh r0, [r1]", 0x8008, 0},
      {"str r0, [sp, #4]", 0x9001, 0},
      {"str r0, [r1, r2]", 0x5088, 0},
      {"push {r4, lr}", 0xB510, 0},
      {"stmia r0!, {r1}", 0xC002, 0},
      {"cpsid i", 0xB672, 0},
      {"svc #0", 0xDF00, 0},
      {"udf #0", 0xDE00, 0},
      {"wfi", 0xBF30, 0},
      {"bkpt #0", 0xBE00, 0},
      {"str.w r0, [r1, #2096]", 0xF8C1, 0x0830},
      {"strd r0, r1, [r2]", 0xE9C2, 0x0100},
      {"stmdb sp!, {r4-r8, lr}", 0xE92D, 0x41F0},
      {"vstr s15, [r2]", 0xEDC2, 0x7A00},
      {"msr primask, r0", 0xF380, 0x8810},
      {"strex r0, r1, [r2]", 0xE842, 0x1000},
      {"wfi.w", 0xF3AF, 0x8003},
  };
  for (const Encoding& e : withEffects) EXPECT_FALSE(emu::thumb::withoutEffects(e.first, e.second)) << e.text;
}

TEST(EmulatorThumbCode, LoadsArithmeticAndBranchesHaveNone) {
  const Encoding without[] = {
      {"ldr r3, [r2]", 0x6813, 0},
      {"ldr r0, [pc, #4]", 0x4801, 0},
      {"adds r3, #1", 0x3301, 0},
      {"cmp r0, r8", 0x4540, 0},
      {"bne.n", 0xD1FB, 0},
      {"b.n", 0xE7FE, 0},
      {"nop", 0xBF00, 0},
      {"it ne", 0xBF18, 0},
      {"bx lr", 0x4770, 0},
      {"cbz r0", 0xB120, 0},
      {"pop {r4, pc}", 0xBD10, 0},
      {"ldmia r0!, {r1, r2}", 0xC806, 0},
      {"ldr.w r3, [r3, #2096]", 0xF8D3, 0x3830},
      {"bl", 0xF7FF, 0xFF42},
      {"b.w", 0xF000, 0xB800},
      {"bic.w r3, r3, #0x10000000", 0xF023, 0x5380},
      {"movw r0, #0x1234", 0xF241, 0x2034},
      {"mla r3, r4, r3, r0", 0xFB04, 0x0303},
      {"ldrd r0, r1, [r2]", 0xE9D2, 0x0100},
      {"tbb [pc, r0]", 0xE8DF, 0xF000},
      {"mrs r0, ipsr", 0xF3EF, 0x8005},
      {"nop.w", 0xF3AF, 0x8000},
  };
  for (const Encoding& e : without) EXPECT_TRUE(emu::thumb::withoutEffects(e.first, e.second)) << e.text;
}

}  // namespace
