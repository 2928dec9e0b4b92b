/*
 * Turns changes of the tone into a list of beeps, at most the last of them still open, and can
 * trim that list from the front.
 */
#include "BuzzerModel.h"

#include <cmath>
#include <stdexcept>

namespace board {

bool BuzzerModel::setTone(TimeUs time, double hz) {
  if (!std::isfinite(hz) || hz < 0.0)
    throw std::invalid_argument("buzzer tone must be a frequency of 0 Hz or more");
  if (hz == hz_) return false;
  // A change from 440 to 880 Hz ends one beep and starts the next at the same time.
  if (hz_ > 0.0) beeps_.back().endUs = time;
  if (hz > 0.0) beeps_.push_back(Beep{time, hz, std::nullopt});
  hz_ = hz;
  return true;
}

void BuzzerModel::dropOldBeeps(std::size_t keep) {
  if (beeps_.size() <= keep) return;
  dropped_ += beeps_.size() - keep;
  beeps_.erase(beeps_.begin(), beeps_.end() - static_cast<std::ptrdiff_t>(keep));
}

}  // namespace board
