#include "ToneOutput.h"

namespace soc {
namespace {

constexpr std::uint32_t kCc1e = 1U << 0;
constexpr std::uint32_t kMoe = 1U << 15;
constexpr unsigned kAf1 = 1;

}  // namespace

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
  const bool sounding = (timer_.ccer() & kCc1e) != 0 && (timer_.bdtr() & kMoe) != 0 && timer_.running() &&
                        port_.mode(pin_) == Gpio::kAlternate && port_.alternateFunction(pin_) == kAf1;
  const double hz =
      sounding ? static_cast<double>(timerClock_()) / (timer_.psc() + 1.0) / (2.0 * (timer_.arr() + 1.0))
               : 0.0;
  if (hz == hz_) return;
  hz_ = hz;
  board_.setTone(clock_.nowUs(), hz);
}

}  // namespace soc
