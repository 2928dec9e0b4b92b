// The serial interfaces the image sets up and leaves idle: a USART (RM0383
// chapter 19) whose transmitter takes bytes at once (kept for the report)
// and whose receiver never gets any, and an I2C controller (chapter 18)
// whose bus stays idle: its registers are modelled, transfers are not.
#pragma once

#include <cstdint>
#include <string>

#include "Peripheral.h"
#include "Signals.h"
#include "f411_i2c.h"
#include "f411_usart.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Usart : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  Usart(std::string blockName, std::uint32_t base);
  IrqLine& irqLine() { return irq_; }
  const std::string& transmitted() const { return transmitted_; }
  void reset() override;

 private:
  void updateLine();

  IrqLine irq_;
  std::uint32_t sr_ = USART_SR::RESET_VALUE;
  std::uint32_t brr_ = 0, cr1_ = 0, cr2_ = 0, cr3_ = 0, gtpr_ = 0;
  std::string transmitted_;
};

class I2c : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  I2c(std::string blockName, std::uint32_t base);
  void reset() override;

 private:
  std::uint32_t cr1_ = 0, cr2_ = 0, oar1_ = 0, oar2_ = 0, ccr_ = 0, trise_ = I2C_TRISE::RESET_VALUE,
                fltr_ = 0;
};

}  // namespace soc
