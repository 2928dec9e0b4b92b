// What the emulator reads from Thumb code without running it: the
// instruction classes that decide whether a spinning loop may be skipped (a
// store or a mask change counted as harmless would let the emulator skip
// code that has effects), and the memory a load or store reaches, which
// names the instruction behind a peripheral access or a fault.
#include <gtest/gtest.h>

#include <cstring>

#include "InstructionFinder.h"
#include "MemoryImage.h"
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

// R0 in SRAM, R1 at a peripheral block, R2 an index, R3 in SRAM, SP at
// the top of a stack.
emu::thumb::CoreRegisters registers() {
  emu::thumb::CoreRegisters r{};
  r[0] = 0x20000000U;
  r[1] = 0x40000000U;
  r[2] = 8;
  r[3] = 0x20001000U;
  r[13] = 0x20008000U;
  return r;
}

TEST(EmulatorThumbCode, LoadsAndStoresReachTheAddressesTheirRegistersGive) {
  struct Case {
    const char* text;
    std::uint16_t first, second;
    std::uint32_t pc;
    std::uint32_t address, length;
    bool write;
  };
  const Case cases[] = {
      {"str r0, [r1]", 0x6008, 0, 0x08000100, 0x40000000, 4, true},
      {"ldrb r2, [r1, #1]", 0x784A, 0, 0x08000100, 0x40000001, 1, false},
      {"ldrh r0, [r1, #2]", 0x8848, 0, 0x08000100, 0x40000002, 2, false},
      {"str r0, [r1, r2]", 0x5088, 0, 0x08000100, 0x40000008, 4, true},
      {"ldr r0, [sp, #8]", 0x9802, 0, 0x08000100, 0x20008008, 4, false},
      {"ldr r0, [pc, #4] (literal, word-aligned PC)", 0x4801, 0, 0x08000102, 0x08000108, 4, false},
      {"push {r4, lr}", 0xB510, 0, 0x08000100, 0x20007FF8, 8, true},
      {"pop {r4, pc}", 0xBD10, 0, 0x08000100, 0x20008000, 8, false},
      {"stmia r3!, {r0, r1}", 0xC303, 0, 0x08000100, 0x20001000, 8, true},
      {"str.w r0, [r1, #2096]", 0xF8C1, 0x0830, 0x08000100, 0x40000830, 4, true},
      {"ldr r0, [r1, #-4]", 0xF851, 0x0C04, 0x08000100, 0x3FFFFFFC, 4, false},
      {"ldr r0, [r1], #4 (post-indexed: the base as it is)", 0xF851, 0x0B04, 0x08000100, 0x40000000, 4,
       false},
      {"ldr.w r0, [r1, r2, lsl #2]", 0xF851, 0x0022, 0x08000100, 0x40000020, 4, false},
      {"strd r0, r1, [r3, #8]", 0xE9C3, 0x0102, 0x08000100, 0x20001008, 8, true},
      {"ldrd r0, r1, [r3]", 0xE9D3, 0x0100, 0x08000100, 0x20001000, 8, false},
      {"stmdb sp!, {r4-r8, lr}", 0xE92D, 0x41F0, 0x08000100, 0x20007FE8, 24, true},
      {"ldmia.w r3, {r0-r2}", 0xE893, 0x0007, 0x08000100, 0x20001000, 12, false},
      {"tbb [pc, r2]", 0xE8DF, 0xF002, 0x08000200, 0x0800020C, 1, false},
      {"tbh [r3, r2, lsl #1]", 0xE8D3, 0xF012, 0x08000200, 0x20001010, 2, false},
      {"ldrex r0, [r3, #4]", 0xE853, 0x0F01, 0x08000100, 0x20001004, 4, false},
      {"strexb r2, r0, [r3]", 0xE8C3, 0x0F42, 0x08000100, 0x20001000, 1, true},
      {"vstr s15, [r3, #4]", 0xEDC3, 0x7A01, 0x08000100, 0x20001004, 4, true},
      {"vldr d0, [r3, #-8]", 0xED13, 0x0B02, 0x08000100, 0x20000FF8, 8, false},
      {"vpush {s16, s17}", 0xED2D, 0x8A02, 0x08000100, 0x20007FF8, 8, true},
      {"vpop {s16, s17}", 0xECBD, 0x8A02, 0x08000100, 0x20008000, 8, false},
  };
  for (const Case& c : cases) {
    const auto access = emu::thumb::dataAccess(c.first, c.second, c.pc, registers());
    ASSERT_TRUE(access.has_value()) << c.text;
    EXPECT_EQ(access->address, c.address) << c.text;
    EXPECT_EQ(access->length, c.length) << c.text;
    EXPECT_EQ(access->write, c.write) << c.text;
  }
  const Encoding none[] = {
      {"adds r3, #1", 0x3301, 0},
      {"bl", 0xF7FF, 0xFF42},
      {"pld [r1]", 0xF891, 0xF000},
      {"vmov r0, r1, d0", 0xEC51, 0x0B10},
  };
  for (const Encoding& e : none)
    EXPECT_FALSE(emu::thumb::dataAccess(e.first, e.second, 0x08000100, registers()).has_value()) << e.text;
}

// A block that reads one register twice, then writes it and the next one:
// each access is traced to its own instruction.
TEST(EmulatorThumbCode, AnAccessIsTracedToItsInstructionAmongAlikeOnes) {
  const std::uint16_t code[] = {
      0x680A,  // 0x08000000 ldr r2, [r1]
      0x3201,  // 0x08000002 adds r2, #1
      0x680A,  // 0x08000004 ldr r2, [r1]
      0x600A,  // 0x08000006 str r2, [r1]
      0x604A,  // 0x08000008 str r2, [r1, #4]
      0x4770,  // 0x0800000A bx lr
  };
  emu::FlashSegment segment{0x08000000U, std::vector<std::uint8_t>(sizeof code)};
  std::memcpy(segment.bytes.data(), code, sizeof code);
  emu::MemoryImage memory;
  memory.program({segment});
  emu::InstructionFinder finder(memory);
  finder.enterBlock(0x08000000U, sizeof code);
  const struct {
    std::uint32_t address;
    bool write;
    std::uint32_t instruction;
  } accesses[] = {
      {0x40000000U, false, 0x08000000U},
      {0x40000000U, false, 0x08000004U},
      {0x40000000U, true, 0x08000006U},
      {0x40000004U, true, 0x08000008U},
  };
  for (const auto& access : accesses) {
    finder.noteAccess(access.address, access.write);
    EXPECT_EQ(finder.accessBy(registers()), access.instruction) << std::hex << access.instruction;
  }
  EXPECT_EQ(finder.lastInstruction(), 0x0800000AU);
  // A new block starts counting afresh.
  finder.enterBlock(0x08000004U, 6);
  finder.noteAccess(0x40000000U, false);
  EXPECT_EQ(finder.accessBy(registers()), 0x08000004U);
}

}  // namespace
