// The buzzer's sound read back as an audio player reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "BoardPins.h"
#include "TraceFiles.h"
#include "WavWriter.h"

namespace {

using board::Board;

// Copies the samples from one time up to, but not including, another. The times must lie in order
// within the recording, as nothing is checked here. The size fields still describe the whole file,
// and burst times found in the slice count from its own start.
tracefiles::Wav slice(const tracefiles::Wav& wav, double fromSeconds, double toSeconds) {
  tracefiles::Wav part = wav;
  const auto at = [&](double seconds) {
    return wav.samples.begin() + static_cast<long>(seconds * wav.sampleRate);
  };
  // The iterators point into wav, not part, because a vector must not be assigned from its own
  // elements.
  part.samples.assign(at(fromSeconds), at(toSeconds));
  return part;
}

class WavWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = ::testing::TempDir() + "wav-" + std::to_string(::getpid()) + ".wav";
  Board board_;
};

TEST_F(WavWriterTest, BeepsSoundAtTheirToneForTheirLengthWithSilenceBetween) {
  {
    trace::WavWriter writer(path_, board_, 0);
    board_.addObserver(&writer);
    testsupport::setTone(board_, 200'000, 1'000'000.0 / 2001);  // 499.75 Hz for 100 ms
    testsupport::setTone(board_, 300'000, 0.0);
    testsupport::setTone(board_, 500'000, 1'000'000.0 / 1001);  // 999.0 Hz for 250 ms
    testsupport::setTone(board_, 750'000, 0.0);
    // No zero tone comes between these two, so they must be heard as one burst of 100 ms.
    testsupport::setTone(board_, 800'000, 250.0);  // 250 Hz, then 750 Hz without a pause
    testsupport::setTone(board_, 850'000, 750.0);
    testsupport::setTone(board_, 900'000, 0.0);
    writer.finish(1'000'000);
    board_.removeObserver(&writer);
  }
  const tracefiles::Wav wav = tracefiles::readWav(path_);
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sampleRate, 44100U);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.samples.size(), 44100U);  // one second of virtual time
  // One channel of 16 bits takes two bytes a sample.
  EXPECT_EQ(wav.dataSize, 2 * wav.samples.size());
  // The RIFF size leaves out the 8 bytes of the chunk's name and of the size field itself.
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);

  const auto heard = tracefiles::bursts(wav);
  // Stops here on a wrong count, since the loop below indexes three bursts.
  ASSERT_EQ(heard.size(), 3U);
  struct Expected {
    double start, seconds, hz;
  };
  // A frequency of 0 means not checked: the third burst holds two tones, which are measured in
  // slices further down.
  const Expected expected[] = {{0.2, 0.1, 499.75}, {0.5, 0.25, 999.0}, {0.8, 0.1, 0.0}};
  for (std::size_t i = 0; i < 3; ++i) {
    // The tolerance of 0.1 ms is about four samples at 44100 Hz.
    EXPECT_NEAR(heard[i].startSeconds, expected[i].start, 1e-4) << "beep " << i;
    EXPECT_NEAR(heard[i].seconds, expected[i].seconds, 1e-4) << "beep " << i;
    if (expected[i].hz > 0) {
      EXPECT_NEAR(heard[i].hz, expected[i].hz, expected[i].hz * 0.01) << "beep " << i;
    }
  }
  // The change of tone in the last burst: 250 Hz first, then 750 Hz.
  EXPECT_NEAR(tracefiles::bursts(slice(wav, 0.80, 0.85)).at(0).hz, 250.0, 2.5);
  EXPECT_NEAR(tracefiles::bursts(slice(wav, 0.85, 0.90)).at(0).hz, 750.0, 7.5);
}

TEST_F(WavWriterTest, ATraceStartedLateBeginsAtItsStartWithTheToneThenSounding) {
  // The tone is set before the writer exists, so no event announces it; the writer has to take it
  // from the board's state.
  testsupport::setTone(board_, 1'000'000, 500.0);
  {
    trace::WavWriter writer(path_, board_, 1'050'000);
    board_.addObserver(&writer);
    testsupport::setTone(board_, 1'100'000, 0.0);
    board_.removeObserver(&writer);
  }  // finished by the destructor at the last time seen
  const tracefiles::Wav wav = tracefiles::readWav(path_);
  // From 1050 ms to the last event at 1100 ms is 50 ms, or 2205 samples. Multiplying first keeps
  // the integer division exact.
  EXPECT_EQ(wav.samples.size(), 44100U * 50 / 1000);
  const auto heard = tracefiles::bursts(wav);
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_NEAR(heard[0].hz, 500.0, 5.0);
}

TEST(WavWriterFile, ACreateFailureSaysWhichFileAndWhy) {
  Board board;
  try {
    trace::WavWriter writer("/nonexistent-dir/sound.wav", board, 0);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-dir/sound.wav"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
  }
}

}  // namespace
