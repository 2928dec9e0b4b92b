// The live board's typed-ahead keys: a bounded queue, served by the finger
// one press at a time.
#include "LiveBoard.h"

#include <gtest/gtest.h>

#include <chrono>

#include "FakeTarget.h"

namespace {

using Clock = live::LiveBoard::Clock;

// Keys typed faster than the finger can press them wait, up to a limit; past
// it they are dropped with a message, and the rest are each pressed in turn.
TEST(LiveBoard, KeysTypedPastTheQueueAreDroppedAndTheRestPressedOneByOne) {
  testsupport::FakeTarget target{testsupport::FakeTarget::KeyEcho{}};  // beeps at each press
  const Clock::time_point wall = Clock::now();
  live::LiveBoard live(target, live::Speed::RealTime, /*paused=*/true, wall);
  constexpr std::size_t kTyped = live::LiveBoard::kMaxTyped + 8;
  for (std::size_t i = 0; i < kTyped; ++i) live.type('1', wall);

  // The first key went straight to the finger; the queue holds the limit.
  EXPECT_EQ(live.waitingKeys(), live::LiveBoard::kMaxTyped);
  EXPECT_NE(live.message(wall).find("this one was dropped"), std::string::npos);
  EXPECT_EQ(live.message(wall + live::LiveBoard::kMessageLifetime), "");

  // A press and the pause after it take 140 ms; give the finger time for all.
  const board::TimeUs end = (live::LiveBoard::kMaxTyped + 2) * (live::Finger::kTapUs + live::Finger::kGapUs);
  for (int call = 0; call < 1000 && target.now() < end; ++call) {
    live.run(Clock::now() + std::chrono::seconds(1), end);
  }
  ASSERT_GE(target.now(), end);
  EXPECT_EQ(live.waitingKeys(), 0u);
  EXPECT_FALSE(live.fingerBusy());
  EXPECT_EQ(target.board().beeps().size(), live::LiveBoard::kMaxTyped + 1);
  EXPECT_TRUE(live.pacer().paused());  // running to a time leaves the pause as it was
}

}  // namespace
