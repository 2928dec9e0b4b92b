/*
 * Turns the timer's and the pin's register state into a frequency and passes changes to the board,
 * at the moment update is called.
 */
#include "ToneOutput.h"
#include "StateArchive.h"

namespace soc {

ToneOutput::ToneOutput(const Timer& timer, const Gpio& port, unsigned pin,
                       std::function<std::uint32_t()> timerClock, const VirtualClock& clock,
                       board::Board& board)
    : timer_(timer),
      port_(port),
      pin_(pin),
      timerClock_(std::move(timerClock)),
      clock_(clock),
      board_(board) {}

void ToneOutput::update() {
  const bool sounding = (timer_.ccer() & TIMx_CCER::CC1E) != 0 && (timer_.bdtr() & TIMx_BDTR::MOE) != 0 &&
                        timer_.running() && port_.mode(pin_) == Gpio::kAlternate &&
                        port_.alternateFunction(pin_) == GPIOx_AFR::AF1_TIM1_TIM2;
  const double hz =
      sounding ? static_cast<double>(timerClock_()) / (timer_.psc() + 1.0) / (2.0 * (timer_.arr() + 1.0))
               : 0.0;
  // Equal register values give exactly equal doubles, so repeated calls stay quiet. hz_ starts at
  // 0.0, so silence at the start is not reported either.
  if (hz == hz_) return;
  hz_ = hz;
  board_.setTone(clock_.nowUs(), hz);
}

void ToneOutput::archive(state::Archive& archive) {
  archive(hz_);
}

}  // namespace soc
