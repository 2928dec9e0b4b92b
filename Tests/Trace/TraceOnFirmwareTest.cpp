// The firmware's own pin traffic and beeps, recorded while it runs on the
// virtual board and read back from the files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "HostTarget.h"
#include "Target.h"
#include "TraceFiles.h"
#include "VcdDisplay.h"
#include "VcdWriter.h"
#include "WavWriter.h"

namespace {

TEST(TracesOfTheFirmware, TheTraceDecodesToTheDisplayAndTheAudioHoldsTheKeyClick) {
  const std::string stem = ::testing::TempDir() + "firmware-" + std::to_string(::getpid());
  const std::string vcdPath = stem + ".vcd";
  const std::string wavPath = stem + ".wav";
  auto target = host::makeHostTarget({});
  board::Board& board = target->board();
  {
    trace::VcdWriter vcd(vcdPath, board, target->now());
    trace::WavWriter wav(wavPath, board, target->now());
    board.addObserver(&vcd);
    board.addObserver(&wav);
    target->runUntil(11'000'000);  // the greeting is over: binary mode
    board.press(target->now(), board::Key::S1);
    target->runUntil(11'080'000);
    board.release(target->now(), board::Key::S1);
    target->runUntil(11'500'000);
    vcd.finish(target->now());
    wav.finish(target->now());
    board.removeObserver(&vcd);
    board.removeObserver(&wav);
  }
  ASSERT_FALSE(target->halted()) << target->haltReason();

  const tracefiles::Vcd vcd = tracefiles::readVcd(vcdPath);
  const board::DisplayState shown = board.display(target->now());
  EXPECT_EQ(vcdtest::decodeDisplay(vcd), shown);
  EXPECT_EQ(shown.digits[0], 0x3F | board::kSegDot);  // "0.001": binary mode, one bit keyed in
  EXPECT_EQ(shown.digits[3], 0x06);

  const tracefiles::Wav wav = tracefiles::readWav(wavPath);
  const auto heard = tracefiles::bursts(wav);
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_NEAR(heard[0].startSeconds, 11.03, 0.01);  // after the debounce and a pass of the main loop
  EXPECT_NEAR(heard[0].seconds, 0.100, 0.002);
  EXPECT_NEAR(heard[0].hz, 499.75, 5.0);
  std::remove(vcdPath.c_str());
  std::remove(wavPath.c_str());
}

}  // namespace
