// Building blocks of the register models: a peripheral's registers by
// offset with their read and write behaviour, the error a model raises for
// an access the chip would not serve as the firmware expects, and the notes
// it leaves about accesses the chip ignores.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace state {
class Archive;
}  // namespace state

namespace soc {

// An access the emulation cannot serve: an unmodelled register, a
// peripheral whose clock is off, a width the peripheral does not take. The
// bus adds the address, the direction and the instruction.
class AccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Accesses the chip itself ignores or tolerates though the firmware hardly
// means them (a protected register written, a key missing): kept for the
// report, the run goes on as on the chip.
class Diagnostics {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // Describes where the firmware is (time, instruction) for each note.
  void setContext(std::function<std::string()> context) { context_ = std::move(context); }
  void note(const std::string& text);
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  static constexpr std::size_t kMaxNotes = 100;
  std::function<std::string()> context_;
  std::vector<std::string> notes_;
};

// One register. `write` gets the value and the mask of the bits the access
// wrote (a byte or half-word access writes part of the register only).
struct Register {
  std::string name;
  std::function<std::uint32_t()> read;                                 // empty: reads as 0
  std::function<void(std::uint32_t value, std::uint32_t mask)> write;  // empty: writes ignored
  // The value read depends on time or the read itself changes state
  // (clears a flag): a loop that reads it is not idle.
  bool volatileRead = false;
};

class RegisterBlock {
 public:
  explicit RegisterBlock(std::uint32_t size) : slots_(size / 4, kNone) {}

  void define(std::uint32_t offset, Register reg);
  // A plain read/write register; only `writable` bits change. `changed`
  // runs after every write.
  void storage(std::uint32_t offset, std::string name, std::uint32_t& cell, std::uint32_t writable,
               std::function<void()> changed = {});
  // A register that reads a value and ignores writes.
  void readOnly(std::uint32_t offset, std::string name, std::function<std::uint32_t()> read,
                bool volatileRead = false);

  // The register at a word-aligned offset, or null.
  const Register* at(std::uint32_t offset) const {
    const std::size_t index = offset / 4;
    if (index >= slots_.size() || slots_[index] == kNone) return nullptr;
    return &registers_[slots_[index]];
  }

 private:
  // The registers that exist, densely, and by word offset their index in
  // it: the table that every access looks at stays small.
  static constexpr std::uint16_t kNone = 0xFFFF;
  std::vector<std::uint16_t> slots_;
  std::vector<Register> registers_;
};

// Write helpers for the usual bit kinds (RM0383 1.1: rw, rc_w0, rc_w1).
inline void writeBits(std::uint32_t& cell, std::uint32_t value, std::uint32_t mask, std::uint32_t writable) {
  const std::uint32_t bits = mask & writable;
  cell = (cell & ~bits) | (value & bits);
}
// rc_w0: writing 0 clears, writing 1 has no effect.
inline void clearOnZero(std::uint32_t& cell, std::uint32_t value, std::uint32_t mask, std::uint32_t bits) {
  cell &= ~(~value & mask & bits);
}
// rc_w1: writing 1 clears, writing 0 has no effect.
inline void clearOnOne(std::uint32_t& cell, std::uint32_t value, std::uint32_t mask, std::uint32_t bits) {
  cell &= ~(value & mask & bits);
}
inline std::uint32_t field(std::uint32_t value, unsigned position, unsigned width) {
  return (value >> position) & ((width >= 32 ? 0U : (1U << width)) - 1U);
}

}  // namespace soc
