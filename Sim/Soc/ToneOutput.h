// The buzzer's tone as the board hears it: TIM1's channel 1 toggling PA8.
// It sounds while the channel output (CCER.CC1E), the main output
// (BDTR.MOE) and the counter (CR1.CEN) are on and PA8 is in alternate
// function 1, at timer clock / (PSC + 1) / (2 * (ARR + 1)); a new ARR counts
// at once.
#pragma once

#include <functional>

#include "Board.h"
#include "Gpio.h"
#include "Timer.h"
#include "VirtualClock.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class ToneOutput {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  ToneOutput(const Timer& timer, const Gpio& port, unsigned pin, std::function<std::uint32_t()> timerClock,
             const VirtualClock& clock, board::Board& board);

  // Re-reads the registers and tells the board when the tone changed.
  void update();

 private:
  const Timer& timer_;
  const Gpio& port_;
  unsigned pin_;
  std::function<std::uint32_t()> timerClock_;
  const VirtualClock& clock_;
  board::Board& board_;
  double hz_ = 0.0;
};

}  // namespace soc
