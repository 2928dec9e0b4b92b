#include "ThumbCode.h"

namespace emu::thumb {
namespace {

bool narrowWithoutEffects(std::uint16_t hw) {
  if (hw < 0x4800) return true;  // shifts, add/sub, mov/cmp, data processing, hi-reg ops, BX/BLX
  if (hw < 0x5000) return true;  // LDR literal
  if (hw < 0x6000) return ((hw >> 9) & 7U) >= 3;  // register-offset: loads only
  if (hw < 0xA000) return (hw & 0x0800U) != 0;    // immediate and SP-relative: loads only
  if (hw < 0xB000) return true;                   // ADR, ADD SP
  if (hw < 0xC000) {
    const unsigned op = (hw >> 8) & 0xFU;
    switch (op) {
      case 0x0:  // ADD/SUB SP
      case 0x1:
      case 0x3:
      case 0x9:
      case 0xB:  // CBZ, CBNZ
      case 0x2:  // extends
      case 0xA:  // REV
      case 0xC:
      case 0xD:  // POP
        return true;
      case 0xF:                               // IT and hints
        if ((hw & 0xFU) != 0) return true;    // IT
        return hw == 0xBF00 || hw == 0xBF10;  // NOP, YIELD
      default:
        return false;  // PUSH, CPS, BKPT
    }
  }
  if (hw < 0xD000) return (hw & 0x0800U) != 0;       // LDM, not STM
  if (hw < 0xE000) return ((hw >> 8) & 0xFU) < 0xE;  // conditional branch, not UDF or SVC
  return true;                                       // B
}

bool wideWithoutEffects(std::uint16_t first, std::uint16_t second) {
  if ((first & 0xF800U) == 0xF000U) {
    if ((second & 0x8000U) == 0) return true;       // data processing, immediate
    if ((second & 0x1000U) != 0) return true;       // B.W, BL
    if ((second & 0x4000U) != 0) return false;      // BLX immediate: undefined on M profile
    if ((first & 0x0380U) != 0x0380U) return true;  // conditional B.W
    if ((first & 0xFFE0U) == 0xF3E0U) return true;  // MRS
    return first == 0xF3AF && second == 0x8000;     // NOP.W
  }
  if ((first & 0xFE00U) == 0xEA00U) return true;  // data processing, shifted register
  if ((first & 0xFE00U) == 0xFA00U) return true;  // register data processing, multiply, divide
  if ((first & 0xFE00U) == 0xE800U) {
    const bool load = (first & 0x0010U) != 0;
    if ((first & 0x0040U) == 0) return load;                                         // LDM, not STM
    if ((first & 0xFFF0U) == 0xE8D0U && (second & 0xFFE0U) == 0xF000U) return true;  // TBB, TBH
    return load && (first & 0x0120U) != 0;                                           // LDRD, not exclusives
  }
  if ((first & 0xFE00U) == 0xF800U) return (first & 0x0010U) != 0;  // single loads, not stores
  return false;
}

constexpr unsigned kSp = 13;

std::uint32_t popcount(std::uint32_t value) {
  return static_cast<std::uint32_t>(__builtin_popcount(value));
}

// Rn as a base: the PC reads as the word-aligned address of the
// instruction plus 4 (ARMv7-M ARM A5.1.2).
std::uint32_t base(unsigned n, std::uint32_t pc, const CoreRegisters& registers) {
  return n == 15 ? (pc + 4) & ~3U : registers[n];
}

std::uint32_t indexed(std::uint32_t base, std::uint32_t offset, bool add) {
  return add ? base + offset : base - offset;
}

// ARMv7-M ARM A5.2.4 and A5.2.5: 16-bit loads and stores.
std::optional<DataAccess> narrowAccess(std::uint16_t hw, std::uint32_t pc, const CoreRegisters& r) {
  const unsigned rn = (hw >> 3) & 7U;
  const std::uint32_t imm5 = (hw >> 6) & 0x1FU;
  if ((hw & 0xF800U) == 0x4800U)
    return DataAccess{((pc + 4) & ~3U) + 4U * (hw & 0xFFU), 4, false};  // LDR literal
  if ((hw & 0xF000U) == 0x5000U) {                                      // register offset
    static constexpr std::uint32_t kLength[8] = {4, 2, 1, 1, 4, 2, 1, 2};
    const unsigned op = (hw >> 9) & 7U;
    return DataAccess{r[rn] + r[(hw >> 6) & 7U], kLength[op], op < 3};
  }
  if ((hw & 0xE000U) == 0x6000U) {  // word or byte, immediate
    const bool byte = (hw & 0x1000U) != 0;
    return DataAccess{r[rn] + (byte ? imm5 : 4U * imm5), byte ? 1U : 4U, (hw & 0x0800U) == 0};
  }
  if ((hw & 0xF000U) == 0x8000U) return DataAccess{r[rn] + 2U * imm5, 2, (hw & 0x0800U) == 0};  // halfword
  if ((hw & 0xF000U) == 0x9000U) return DataAccess{r[kSp] + 4U * (hw & 0xFFU), 4, (hw & 0x0800U) == 0};
  if ((hw & 0xFE00U) == 0xB400U) {  // PUSH
    const std::uint32_t length = 4U * popcount(hw & 0x1FFU);
    return DataAccess{r[kSp] - length, length, true};
  }
  if ((hw & 0xFE00U) == 0xBC00U) return DataAccess{r[kSp], 4U * popcount(hw & 0x1FFU), false};  // POP
  if ((hw & 0xF000U) == 0xC000U) {                                                              // STM, LDM
    return DataAccess{r[(hw >> 8) & 7U], 4U * popcount(hw & 0xFFU), (hw & 0x0800U) == 0};
  }
  return std::nullopt;
}

// ARMv7-M ARM A5.3.5 to A5.3.10 and A6.4: 32-bit loads and stores.
std::optional<DataAccess> wideAccess(std::uint16_t hw1, std::uint16_t hw2, std::uint32_t pc,
                                     const CoreRegisters& r) {
  const unsigned rn = hw1 & 0xFU;
  const bool load = (hw1 & 0x0010U) != 0;
  const bool up = (hw1 & 0x0080U) != 0;
  if ((hw1 & 0xFE40U) == 0xE800U) {  // LDM, STM (IA or DB), PUSH.W, POP.W
    const unsigned mode = (hw1 >> 7) & 3U;
    if (mode != 1 && mode != 2) return std::nullopt;
    const std::uint32_t length = 4U * popcount(hw2 & 0xDFFFU);
    return DataAccess{mode == 1 ? r[rn] : r[rn] - length, length, !load};
  }
  if ((hw1 & 0xFE40U) == 0xE840U) {
    const bool preIndexed = (hw1 & 0x0100U) != 0;
    const bool writeBack = (hw1 & 0x0020U) != 0;
    if (preIndexed || writeBack) {  // LDRD, STRD
      const std::uint32_t address = base(rn, pc, r);
      return DataAccess{preIndexed ? indexed(address, 4U * (hw2 & 0xFFU), up) : address, 8, !load};
    }
    if (!up) return DataAccess{r[rn] + 4U * (hw2 & 0xFFU), 4, !load};  // LDREX, STREX
    const unsigned op = (hw2 >> 4) & 0xFU;
    if (load && op <= 1) {  // TBB, TBH
      const std::uint32_t index = r[hw2 & 0xFU];
      return DataAccess{base(rn, pc, r) + (op == 1 ? 2 * index : index), op == 1 ? 2U : 1U, false};
    }
    if (op == 4 || op == 5) return DataAccess{r[rn], op == 4 ? 1U : 2U, !load};  // exclusive byte, halfword
    return std::nullopt;
  }
  if ((hw1 & 0xFE00U) == 0xEC00U && (hw2 & 0x0E00U) == 0x0A00U) {  // FP loads and stores
    if ((hw1 & 0xFFE0U) == 0xEC40U) return std::nullopt;           // VMOV with two core registers
    if ((hw1 & 0xFF20U) == 0xED00U) {                              // VLDR, VSTR
      const bool isDouble = (hw2 & 0x0100U) != 0;
      return DataAccess{indexed(base(rn, pc, r), 4U * (hw2 & 0xFFU), up), isDouble ? 8U : 4U, !load};
    }
    const std::uint32_t length = 4U * (hw2 & 0xFFU);  // VLDM, VSTM, VPUSH, VPOP
    return DataAccess{(hw1 & 0x0100U) != 0 ? r[rn] - length : r[rn], length, !load};
  }
  if ((hw1 & 0xFE00U) == 0xF800U) {  // single loads and stores
    const unsigned size = (hw1 >> 5) & 3U;
    if (size == 3) return std::nullopt;
    const std::uint32_t length = 1U << size;
    const unsigned rt = hw2 >> 12;
    if (load && rt == 15 && size != 2) return std::nullopt;  // PLD, PLI: no access
    if (rn == 15) return DataAccess{indexed(base(rn, pc, r), hw2 & 0xFFFU, up), length, !load};
    if (up) return DataAccess{r[rn] + (hw2 & 0xFFFU), length, !load};  // positive 12-bit offset
    if ((hw2 & 0x0800U) != 0) {                                        // 8-bit offset, indexed
      const bool preIndexed = (hw2 & 0x0400U) != 0;
      const bool add = (hw2 & 0x0200U) != 0;
      return DataAccess{preIndexed ? indexed(r[rn], hw2 & 0xFFU, add) : r[rn], length, !load};
    }
    if ((hw2 & 0x0FC0U) == 0) return DataAccess{r[rn] + (r[hw2 & 0xFU] << ((hw2 >> 4) & 3U)), length, !load};
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DataAccess> dataAccess(std::uint16_t first, std::uint16_t second, std::uint32_t pc,
                                     const CoreRegisters& registers) {
  return length(first) == 2 ? narrowAccess(first, pc, registers) : wideAccess(first, second, pc, registers);
}

bool withoutEffects(std::uint16_t first, std::uint16_t second) {
  return length(first) == 2 ? narrowWithoutEffects(first) : wideWithoutEffects(first, second);
}

}  // namespace emu::thumb
