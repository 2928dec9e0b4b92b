/*
 * Turns queued key presses into timed press and release calls on the board. nextEventAt() says
 * when apply() has work to do; apply() moves the front of the queue into held_ and releases it
 * once its time is up.
 */
#include "Finger.h"

#include <algorithm>

namespace sim {

bool Finger::queue(board::Key key, bool hold) {
  if (waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back({key, hold ? kHoldUs : kTapUs});
  return true;
}

std::optional<board::TimeUs> Finger::nextEventAt(board::TimeUs now) const {
  if (held_) return held_->releaseAt;
  if (!waiting_.empty()) return std::max(now, freeAt_);
  return std::nullopt;
}

void Finger::apply(board::Board& board, board::TimeUs now) {
  // The release sets freeAt_ before the press is considered: two taps queued at 0 press at 0 and
  // 140'000, and release at 80'000 and 220'000.
  if (held_ && now >= held_->releaseAt) {
    board.release(now, held_->key);
    held_.reset();
    freeAt_ = now + kGapUs;
  }
  if (!held_ && !waiting_.empty() && now >= freeAt_) {
    const Touch touch = waiting_.front();
    waiting_.pop_front();
    board.press(now, touch.key);
    held_ = Holding{touch.key, now + touch.duration};
  }
}

void Finger::lift(board::Board& board, board::TimeUs now) {
  if (held_) board.release(now, held_->key);
  held_.reset();
  waiting_.clear();
}

}  // namespace sim
