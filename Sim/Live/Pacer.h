// Keeps virtual time in step with wall time: at 1x or 10x the board runs as
// many virtual microseconds as wall time has passed (times the speed), and
// "fastest" runs as much as a frame's share of wall time allows. Measures
// the speed actually reached.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

#include "BoardTypes.h"

namespace live {

enum class Speed { RealTime, TenTimes, Fastest };

const char* speedName(Speed speed);

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  Pacer(Speed speed, bool paused, Clock::time_point wall, board::TimeUs now);

  // The virtual time to reach by `wall`. When the board falls behind by
  // more than a moment (a slow target, a suspended process), it catches up
  // from where it is instead of racing to make up the time.
  board::TimeUs goal(Clock::time_point wall, board::TimeUs now);
  // Records where virtual time stood at `wall`, for the measured speed.
  void record(Clock::time_point wall, board::TimeUs now);

  void setSpeed(Speed speed, Clock::time_point wall, board::TimeUs now);
  void setPaused(bool paused, Clock::time_point wall, board::TimeUs now);
  Speed speed() const { return speed_; }
  bool paused() const { return paused_; }
  // Virtual seconds per wall second over about the last second; 0 when paused.
  double measuredSpeed() const;

 private:
  void anchor(Clock::time_point wall, board::TimeUs now);

  Speed speed_;
  bool paused_;
  Clock::time_point wallAnchor_;
  board::TimeUs virtualAnchor_;
  std::deque<std::pair<Clock::time_point, board::TimeUs>> history_;
};

}  // namespace live
