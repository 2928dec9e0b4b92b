/*
 * A press is kept as a deadline: press sets it, and a later apply call releases the key once it
 * has passed.
 */
#include "Finger.h"

#include <algorithm>

namespace live {

void Finger::press(board::Board& board, board::TimeUs now, board::Key key, bool hold) {
  board.press(now, key);
  held_ = Holding{key, now + (hold ? kHoldUs : kTapUs)};
}

void Finger::restUntil(board::TimeUs time) {
  freeAt_ = std::max(freeAt_, time);
}

void Finger::apply(board::Board& board, board::TimeUs now) {
  if (!held_ || now < held_->releaseAt) return;
  board.release(now, held_->key);
  held_.reset();
  // A longer rest set by restUntil during the press stands.
  freeAt_ = std::max(freeAt_, now + kGapUs);
}

}  // namespace live
