/*
 * Turns wall time into a virtual-time target by measuring from an anchor, a pair of wall and
 * virtual times taken together. A caller asks goal() how far to run, runs the board, then passes
 * the time reached to record(). Changing the speed or the pause moves the anchor and empties the
 * history, so that neither the target nor the measurement mixes two paces.
 */
#include "Pacer.h"

namespace live {
namespace {

// Beyond this lag the board stops trying to catch up.
constexpr board::TimeUs kMaxLagUs = 250'000;
// "Fastest" runs ahead by at most this much per call; the caller's wall-time
// budget ends the frame earlier.
constexpr board::TimeUs kFastestStepUs = 3'600'000'000;
constexpr std::chrono::milliseconds kMeasureWindow{1000};

std::uint64_t factor(Speed speed) {
  return speed == Speed::TenTimes ? 10 : 1;
}

}  // namespace

const char* speedName(Speed speed) {
  switch (speed) {
    case Speed::RealTime:
      return "1x";
    case Speed::TenTimes:
      return "10x";
    case Speed::Fastest:
      return "fastest";
  }
  return "?";
}

Pacer::Pacer(Speed speed, bool paused, Clock::time_point wall, board::TimeUs now)
    : speed_(speed), paused_(paused), wallAnchor_(wall), virtualAnchor_(now) {}

void Pacer::anchor(Clock::time_point wall, board::TimeUs now) {
  wallAnchor_ = wall;
  virtualAnchor_ = now;
}

board::TimeUs Pacer::goal(Clock::time_point wall, board::TimeUs now) {
  if (paused_) return now;
  if (speed_ == Speed::Fastest) return now + kFastestStepUs;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(wall - wallAnchor_).count();
  const board::TimeUs goal =
      virtualAnchor_ + static_cast<board::TimeUs>(elapsed > 0 ? elapsed : 0) * factor(speed_);
  // The limit scales with the speed, so it is 250 ms of wall time either way: 250,000 virtual us
  // at 1x, 2,500,000 at 10x. Past it the anchor moves here and this call asks for no progress.
  if (goal > now + kMaxLagUs * factor(speed_)) {
    anchor(wall, now);
    return now;
  }
  return goal;
}

// Two entries stay even when older than the window, since measuredSpeed() needs a pair.
void Pacer::record(Clock::time_point wall, board::TimeUs now) {
  history_.emplace_back(wall, now);
  while (history_.size() > 2 && wall - history_.front().first > kMeasureWindow) history_.pop_front();
}

void Pacer::setSpeed(Speed speed, Clock::time_point wall, board::TimeUs now) {
  speed_ = speed;
  anchor(wall, now);
  history_.clear();
}

void Pacer::setPaused(bool paused, Clock::time_point wall, board::TimeUs now) {
  paused_ = paused;
  anchor(wall, now);
  history_.clear();
}

double Pacer::measuredSpeed() const {
  if (paused_ || history_.size() < 2) return 0.0;
  const auto& [firstWall, firstTime] = history_.front();
  const auto& [lastWall, lastTime] = history_.back();
  const double wallSeconds = std::chrono::duration<double>(lastWall - firstWall).count();
  if (wallSeconds <= 0.0) return 0.0;
  return static_cast<double>(lastTime - firstTime) / 1e6 / wallSeconds;
}

}  // namespace live
