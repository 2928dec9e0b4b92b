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

}  // namespace

bool withoutEffects(std::uint16_t first, std::uint16_t second) {
  return length(first) == 2 ? narrowWithoutEffects(first) : wideWithoutEffects(first, second);
}

}  // namespace emu::thumb
