/*
 * Turns a bus access of 1, 2 or 4 bytes into a call on one 32-bit register. check() first tests
 * the clock gate, the width and the register boundary, then the aligned offset finds the register
 * and the value is shifted to or from its byte lane. Failures leave as AccessError, which refuse()
 * words.
 */
#include "Peripheral.h"

#include <cstdio>

namespace soc {

Peripheral::Peripheral(std::string blockName, std::uint32_t base, std::uint32_t size)
    : name_(std::move(blockName)), base_(base), size_(size), registers_(size) {}

void Peripheral::setClockGate(const std::uint32_t& enableRegister, std::uint32_t bit, std::string what) {
  // The address is kept, not the value, so later writes to the enable register count at once and
  // the variable must outlive this block. `bit` is a mask, not a bit number.
  gateRegister_ = &enableRegister;
  gateBit_ = bit;
  gateName_ = std::move(what);
}

void Peripheral::setWidths(std::uint8_t reads, std::uint8_t writes, std::string rule) {
  readWidths_ = reads;
  writeWidths_ = writes;
  widthRule_ = std::move(rule);
}

void Peripheral::refuse(unsigned size, bool write) const {
  // The order decides the message when several rules are broken. The last throw is reached only
  // when the clock and width are fine.
  if (!clockRunning()) throw AccessError(name_ + "'s clock is off (" + gateName_ + " = 0)");
  if (((write ? writeWidths_ : readWidths_) & size) == 0) throw AccessError(widthRule_);
  throw AccessError("access across two registers");
}

std::uint32_t Peripheral::read(std::uint32_t offset, unsigned size) {
  bool volatileRead = false;
  return read(offset, size, volatileRead);
}

std::uint32_t Peripheral::read(std::uint32_t offset, unsigned size, bool& volatileRead) {
  const Register* reg = registers_.at(offset & ~3U);
  // Set before check() can throw, so that PeripheralBus::read() can still count a refused access.
  volatileRead = reg == nullptr || reg->volatileRead;
  check(offset, size, false);
  if (reg == nullptr) throw AccessError("unmodelled register");
  const std::uint32_t word = reg->read ? reg->read() : 0U;
  const unsigned shift = (offset & 3U) * 8U;
  // A half-word read at byte 2 shifts by 16 and masks with 0xFFFF. Size 4 is apart because
  // shifting 1U by 32 is undefined.
  return size == 4 ? word : (word >> shift) & ((1U << (size * 8U)) - 1U);
}

void Peripheral::write(std::uint32_t offset, unsigned size, std::uint32_t value) {
  check(offset, size, true);
  const Register* reg = registers_.at(offset & ~3U);
  if (reg == nullptr) throw AccessError("unmodelled register");
  if (!reg->write) return;
  const unsigned shift = (offset & 3U) * 8U;
  // Writing byte 0xAB at offset 1 gives shift 8, mask 0xFF00 and value 0xAB00.
  const std::uint32_t mask = size == 4 ? 0xFFFFFFFFU : ((1U << (size * 8U)) - 1U) << shift;
  reg->write((value << shift) & mask, mask);
}

bool Peripheral::volatileRead(std::uint32_t offset) const {
  const Register* reg = registers_.at(offset & ~3U);
  return reg == nullptr || reg->volatileRead;
}

std::string Peripheral::registerName(std::uint32_t offset) const {
  if (const Register* reg = registers_.at(offset & ~3U)) {
    if ((offset & 3U) == 0) return reg->name;
    char text[24];
    std::snprintf(text, sizeof text, " byte %u", offset & 3U);
    return reg->name + text;
  }
  char text[16];
  std::snprintf(text, sizeof text, "+0x%x", offset);
  return text;
}

void Peripheral::absent(std::uint32_t offset, const std::string& name, const std::string& why) {
  // Both texts are captured by copy, since the handler outlives this call.
  registers_.define(offset, Register{name, [] { return 0U; },
                                     [this, name, why](std::uint32_t value, std::uint32_t mask) {
                                       if ((value & mask) != 0)
                                         throw AccessError(name_ + " has no " + name + ": " + why);
                                     }});
}

}  // namespace soc
