// The system configuration controller (RM0383 chapter 7: memory remap,
// EXTI line sources, compensation cell) and the external interrupt
// controller (chapter 10): edges on the selected pins, software triggers
// and the pending register, with the NVIC lines they raise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ExceptionController.h"
#include "Peripheral.h"
#include "Signals.h"
#include "f411_gpio.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Syscfg : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  Syscfg();
  // The port whose pin n drives EXTI line n (0 = A, 1 = B, 2 = C, 7 = H).
  unsigned lineSource(unsigned line) const {
    return (exticr_[line / 4] >> (4 * (line % 4))) & SYSCFG_EXTICR::EXTI_Msk;
  }
  // The lines fed by the port `code`, by mask.
  std::uint32_t linesFrom(unsigned code) const { return code < linesFrom_.size() ? linesFrom_[code] : 0U; }
  // Moves whenever a line source changes.
  std::uint64_t sourcesVersion() const { return sourcesVersion_; }
  void reset() override;

 private:
  void sourcesChanged();
  std::array<std::uint32_t, 16> linesFrom_{};
  std::uint64_t sourcesVersion_ = 0;
  std::uint32_t pmc_ = 0;
  std::array<std::uint32_t, 4> exticr_{};
  std::uint32_t cmpcr_ = 0;
};

class Exti : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // `lineLevels(lines)` gives the levels of the pins that feed `lines` now,
  // by mask.
  Exti(ExceptionController& exceptions, std::function<std::uint32_t(std::uint32_t lines)> lineLevels);

  // Looks for edges on the GPIO lines since the last look; call whenever a
  // pin may have changed (board input, port output). Only `lines` are read
  // again: the others are known not to have changed since the last look.
  void sample(std::uint32_t lines = 0xFFFFU);
  // Some GPIO line is unmasked with an edge to look for, or was high at the
  // last look: only then can sample() find anything.
  bool watching() const { return watchedLines() != 0 || levels_ != 0; }

 private:
  static constexpr std::uint32_t kLines = 0x0067FFFFU;  // lines 0..18, 21, 22
  // The GPIO lines unmasked with an edge to look for.
  std::uint32_t watchedLines() const { return (rtsr_ | ftsr_) & imr_ & 0xFFFFU; }
  void raise(std::uint32_t lines);
  void updateIrqs();

  // The controller's interrupt outputs, wired to their NVIC inputs: EXTI0
  // to EXTI4 one each, EXTI9_5, EXTI15_10, then lines 16, 17, 18, 21, 22.
  std::array<IrqLine, 12> irqs_;
  std::function<std::uint32_t(std::uint32_t)> lineLevels_;
  std::uint32_t imr_ = 0;
  std::uint32_t emr_ = 0;
  std::uint32_t rtsr_ = 0;
  std::uint32_t ftsr_ = 0;
  std::uint32_t pr_ = 0;
  std::uint32_t levels_ = 0;  // GPIO lines at the last sample
};

}  // namespace soc
