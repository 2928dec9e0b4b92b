// Power controller (RM0383 chapter 5): the regulator's voltage scale and the
// backup domain's write protection (CR.DBP).
#pragma once

#include <cstdint>
#include <functional>

#include "Peripheral.h"
#include "f411_pwr.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Pwr : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // `pllOn` tells whether the main PLL runs: VOS is frozen meanwhile.
  Pwr(Diagnostics& diagnostics, std::function<bool()> pllOn);

  bool backupWritable() const { return (cr_ & PWR_CR::DBP) != 0; }
  // The highest HCLK of the voltage scale in force (RM0383 5.1.3): the VOS
  // value counts from the moment the PLL starts; with the PLL off the
  // regulator runs in scale 3.
  std::uint32_t maxHclk() const;
  void pllStarted() { activeVos_ = (cr_ & PWR_CR::VOS_Msk) >> PWR_CR::VOS_Pos; }
  void pllStopped() { activeVos_ = 1; }

  void reset() override;

 private:
  Diagnostics& diagnostics_;
  std::function<bool()> pllOn_;
  std::uint32_t cr_ = 0;
  std::uint32_t csr_ = 0;
  std::uint32_t activeVos_ = 1;
};

}  // namespace soc
