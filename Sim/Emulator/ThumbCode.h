// What the emulator needs to know about Thumb-2 instructions without
// running them: their length, whether one only reads memory and registers
// (so a loop of such instructions that comes round unchanged is idle), the
// memory a load or store reaches, and the sleep instructions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace emu {

namespace thumb {

// 2 or 4 bytes, from the first half-word (ARMv7-M ARM A5.1).
inline unsigned length(std::uint16_t first) {
  const unsigned top = first >> 11;
  return top == 0x1D || top == 0x1E || top == 0x1F ? 4U : 2U;
}

// The address of the last instruction of the block [address, address +
// size), walking from its first; `code.read16` gives a half-word of the code,
// or nothing where there is none.
template <typename Code>
std::uint32_t lastInstruction(const Code& code, std::uint32_t address, std::uint32_t size) {
  std::uint32_t at = address;
  std::uint32_t last = address;
  while (at < address + size) {
    const auto half = code.read16(at);
    if (!half) break;
    last = at;
    at += length(*half);
  }
  return last;
}

// True for instructions that change nothing but core registers and flags:
// data processing, loads, branches, IT, NOP. Stores, stack pushes, PRIMASK
// and special-register writes, exclusive accesses, coprocessor and FP
// instructions, sleep and supervisor calls are not. Conservative: anything
// unknown counts as an effect.
bool withoutEffects(std::uint16_t first, std::uint16_t second);

// The data memory one instruction reads or writes: `length` bytes from
// `address`, the range its accesses fall in (a register list, a double
// word, an unaligned word split into bytes).
struct DataAccess {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  bool write = false;
};

// The core registers R0-R12, SP and LR, as they stand before the
// instruction's access (its base register not yet written back).
using CoreRegisters = std::array<std::uint32_t, 15>;

// The access of the load or store at `pc` (loads, stores, register lists,
// PUSH/POP, LDRD/STRD, exclusives, table branches, FP loads and stores);
// empty for any other instruction and for preload hints.
std::optional<DataAccess> dataAccess(std::uint16_t first, std::uint16_t second, std::uint32_t pc,
                                     const CoreRegisters& registers);

// WFI or WFE, 16- or 32-bit encodings.
inline bool isSleep16(std::uint16_t half) {
  return half == 0xBF30 || half == 0xBF20;
}
inline bool isSleep32(std::uint16_t first, std::uint16_t second) {
  return first == 0xF3AF && (second == 0x8003 || second == 0x8002);
}

}  // namespace thumb

}  // namespace emu
