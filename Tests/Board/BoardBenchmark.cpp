// The board model's cost per service tick: one display refresh (30 pin
// writes) and one keypad scan (52 writes, 16 reads), as the firmware makes
// them every millisecond.
#include <benchmark/benchmark.h>

#include "Board.h"
#include "BoardPins.h"

namespace {

using board::Net;

// Makes all of a tick's pin writes and reads at the one time it is given, first the digit, then
// the 16 scan entries.
void serviceTick(board::Board& board, testsupport::BoardPins& pins, board::TimeUs time, int digit) {
  pins.loadDigit(time, digit, 0x3F);
  constexpr Net kLines[16] = {Net::COL0, Net::COL1, Net::COL2, Net::COL3, Net::COL0, Net::COL1,
                              Net::COL2, Net::COL3, Net::COL0, Net::COL1, Net::COL2, Net::COL3,
                              Net::BUT0, Net::BUT1, Net::BUT2, Net::BUT3};
  // The row is selected again before each read, even when it has not changed: 12 entries of four
  // writes and four of one make the 52. Entry 6 is row 1, read on COL2.
  for (int entry = 0; entry < 16; ++entry) {
    const int row = entry / 4;
    if (row < 3) {
      pins.selectRow(time, row);
    } else {
      // Entries 12 to 15 read the direct key lines, which need no row, so the decoder is switched
      // off.
      pins.set(time, Net::IC3_EN, false);
    }
    benchmark::DoNotOptimize(board.presentedLevel(kLines[entry]));
  }
}

void BM_ServiceTickPinTraffic(benchmark::State& state) {
  board::Board board;
  testsupport::BoardPins pins(board);
  board.press(0, board::Key::S5);
  board::TimeUs time = 0;
  for (auto _ : state) {
    // The time moves on 1000 us a pass, so the digits go round 0, 1, 2, 3, 0.
    serviceTick(board, pins, time, static_cast<int>((time / 1000) % 4));
    time += 1000;
  }
  state.counters["ticks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServiceTickPinTraffic);

void BM_DisplayRead(benchmark::State& state) {
  board::Board board;
  testsupport::BoardPins pins(board);
  pins.loadFrame(0, board::DisplayState{{1, 2, 3, 4}});
  for (auto _ : state) benchmark::DoNotOptimize(board.display(3500));
}
BENCHMARK(BM_DisplayRead);

}  // namespace

BENCHMARK_MAIN();
