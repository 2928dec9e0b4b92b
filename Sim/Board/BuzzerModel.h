// The buzzer: the tone it sounds and the beeps it has made.
#pragma once

#include <cstddef>
#include <vector>

#include "BoardTypes.h"

namespace board {

class BuzzerModel {
 public:
  // The tone changed (0 = silent). Returns false when it is the tone already
  // sounding.
  bool setTone(TimeUs time, double hz);

  double toneHz() const { return hz_; }
  // A beep begins at every start of the tone and every change of its
  // frequency while it sounds, and lasts until the tone stops or changes.
  const std::vector<Beep>& beeps() const { return beeps_; }
  // Forgets all but the last `keep` beeps, so that a front end that runs for
  // days keeps the list short.
  void dropOldBeeps(std::size_t keep);
  // How many beeps have been dropped so far: beeps()[i] is the beep number
  // dropped() + i since power-on.
  std::size_t dropped() const { return dropped_; }

  template <typename Archive>
  void archive(Archive& archive) {
    archive(hz_, dropped_, beeps_);
  }

 private:
  double hz_ = 0.0;
  std::size_t dropped_ = 0;
  std::vector<Beep> beeps_;
};

}  // namespace board
