// A register block of the chip at its address: the registers, the clock
// that must run for the block to answer, and the access widths it takes.
#pragma once

#include <cstdint>
#include <string>

#include "Registers.h"

namespace soc {

enum AccessWidths : std::uint8_t { kBytes = 1, kHalfWords = 2, kWords = 4, kAnyWidth = 7 };

class Peripheral {
 public:
  Peripheral(std::string blockName, std::uint32_t base, std::uint32_t size);
  virtual ~Peripheral() = default;
  Peripheral(const Peripheral&) = delete;
  Peripheral& operator=(const Peripheral&) = delete;

  const std::string& name() const { return name_; }
  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }

  // One access at an offset in the block, 1, 2 or 4 bytes inside one
  // register. Throws AccessError.
  std::uint32_t read(std::uint32_t offset, unsigned size);
  // The same read, telling whether it was a volatile one (see Register):
  // the register is looked up once.
  std::uint32_t read(std::uint32_t offset, unsigned size, bool& volatileRead);
  void write(std::uint32_t offset, unsigned size, std::uint32_t value);
  bool volatileRead(std::uint32_t offset) const;
  // "MODER", or "+0x50" where no register is modelled.
  std::string registerName(std::uint32_t offset) const;

  // The block answers only while this RCC enable bit is set; `what` names it
  // ("RCC AHB1ENR.GPIOAEN").
  void setClockGate(const std::uint32_t& enableRegister, std::uint32_t bit, std::string what);
  bool clockRunning() const { return gateRegister_ == nullptr || (*gateRegister_ & gateBit_) != 0; }
  // The widths the block takes (RM0383, "... register map" of each chapter).
  void setWidths(std::uint8_t reads, std::uint8_t writes, std::string rule);

  // The block's reset state, on power-on and through its RCC reset bit.
  virtual void reset() {}

 protected:
  RegisterBlock& registers() { return registers_; }
  // A register this variant of the block does not have: reads 0, takes 0
  // (generic code may clear it), refuses anything else.
  void absent(std::uint32_t offset, const std::string& name, const std::string& why);

 private:
  // Every access passes here: the usual case inline, the refusal apart.
  void check(std::uint32_t offset, unsigned size, bool write) const {
    if (!clockRunning() || ((write ? writeWidths_ : readWidths_) & size) == 0 || (offset & 3U) + size > 4) {
      refuse(size, write);
    }
  }
  [[noreturn]] void refuse(unsigned size, bool write) const;

  std::string name_;
  std::uint32_t base_;
  std::uint32_t size_;
  RegisterBlock registers_;
  const std::uint32_t* gateRegister_ = nullptr;
  std::uint32_t gateBit_ = 0;
  std::string gateName_;
  std::uint8_t readWidths_ = kAnyWidth;
  std::uint8_t writeWidths_ = kAnyWidth;
  std::string widthRule_;
};

}  // namespace soc
