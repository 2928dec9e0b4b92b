// The chip's signals: interrupt lines into the NVIC, clocks, pin waves and
// a port's pins resolved from both sides.
#include <gtest/gtest.h>

#include "Soc/ExceptionController.h"
#include "Soc/Signals.h"

namespace {

TEST(IrqLine, RaisesAndLowersItsNvicInputSharedWithAnother) {
  soc::ExceptionController nvic;
  constexpr int kIrq = 26;
  const int exception = soc::ExceptionController::irqException(kIrq);
  nvic.setIrqEnabled(kIrq, true);
  soc::IrqLine first, second, loose;
  first.connect(nvic, kIrq, 0);
  second.connect(nvic, kIrq, 1);
  loose.raise();  // connected nowhere: nothing happens
  EXPECT_FALSE(nvic.pending(exception));
  first.raise();
  EXPECT_TRUE(first.level());
  EXPECT_TRUE(nvic.pending(exception));
  second.raise();
  first.lower();
  // Pending is a latch, so it is cleared first: what is pending afterwards can only come from the
  // level the second line still holds.
  nvic.clearPending(exception);
  EXPECT_TRUE(nvic.pending(exception)) << "the other block still holds the shared input high";
  second.lower();
  nvic.clearPending(exception);
  EXPECT_FALSE(nvic.pending(exception));
}

// The count is still 0 after the repeated rate, which also shows that registering a listener does
// not call it.
TEST(Clock, ListenersHearChangesOnly) {
  soc::Clock clock(16'000'000);
  int heard = 0;
  clock.onChange([&] { ++heard; });
  clock.set(16'000'000);
  EXPECT_EQ(heard, 0);
  clock.set(100'000'000);
  EXPECT_EQ(clock.hz(), 100'000'000U);
  EXPECT_EQ(heard, 1);
}

TEST(PinWave, TogglesEveryIntervalFromItsStart) {
  // 2 MHz, a toggle every 1001 cycles: 500.5 us, from 1 ms on, high first.
  const soc::PinWave wave{soc::kPsPerMs, true, 2'000'000, 1001};
  struct Case {
    soc::Ps time;
    bool level;
  };
  // The times sit on an edge or one picosecond before it, since 1001 / 2 MHz is exactly
  // 500,500,000 ps. After an hour the toggle count is odd, so a wave that began high reads low.
  const Case cases[] = {
      {soc::kPsPerMs, true},
      {soc::kPsPerMs + 500'499'999, true},
      {soc::kPsPerMs + 500'500'000, false},
      {soc::kPsPerMs + 1'000'999'999, false},
      {soc::kPsPerMs + 1'001'000'000, true},
      {soc::kPsPerMs + 3'600 * 1'000 * soc::kPsPerMs, false}};  // an hour on: 7,192,807 toggles
  for (const Case& c : cases) EXPECT_EQ(wave.levelAt(c.time), c.level) << c.time;
  EXPECT_DOUBLE_EQ(wave.togglesPerSecond(), 2'000'000.0 / 1001);
  // With no rate and no interval there is no period to count, so the starting level holds.
  const soc::PinWave idle{0, true, 0, 0};
  EXPECT_FALSE(idle.toggling());
  EXPECT_TRUE(idle.levelAt(soc::kPsPerMs));
}

TEST(PortPins, TheChipsDriveWinsThenTheOutsideThenThePull) {
  soc::PortPins pins;
  std::uint16_t heard = 0;
  pins.onOutsideChange([&](std::uint16_t changed) { heard = static_cast<std::uint16_t>(heard | changed); });
  pins.setPulls(0x0001, 0x0002);  // pin 0 up, pin 1 down, the others none
  EXPECT_EQ(pins.levels() & 0x0007, 0x0005) << "pull-up and no pull read high, pull-down low";
  // Only pin 1 is driven high, so all three pins flip, from 0x5 to 0x2.
  pins.driveFromOutside(0x0007, 0x0002);
  EXPECT_EQ(pins.levels() & 0x0007, 0x0002);
  EXPECT_EQ(heard, 0x0007);
  heard = 0;
  pins.driveFromOutside(0x0001, 0x0000);  // already low
  EXPECT_EQ(heard, 0) << "no change, no news";
  // The chip drives pin 0 high and pin 1 low, each against the outside; pin 2 keeps the outside's
  // low.
  pins.setChipDrive(0x0003, 0x0001, 0);
  EXPECT_EQ(pins.levels() & 0x0007, 0x0001) << "the chip's drive wins";
  // All three pins are reported although only pin 2 changes level: the chip still holds pins 0 and
  // 1.
  pins.releaseFromOutside(0x0007);
  EXPECT_EQ(heard, 0x0007);
  EXPECT_EQ(pins.levels() & 0x0007, 0x0005);
}

}  // namespace
