// The buzzer as sound: a WAV file (44.1 kHz, 16-bit mono PCM) with a square
// wave at the tone while the buzzer sounds and silence between beeps, in
// virtual time. The samples go to the file as the board runs; the header's
// sizes are filled in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Board.h"

namespace trace {

class WavWriter final : public board::BoardObserver {
 public:
  static constexpr std::uint32_t kSampleRate = 44100;
  static constexpr std::int16_t kAmplitude = 8000;  // a quarter of full scale: square waves are loud

  // Creates the file; sample 0 is virtual time `start`, with the tone the
  // board sounds then. Throws std::runtime_error when the file cannot be created.
  WavWriter(const std::string& path, const board::Board& board, board::TimeUs start);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // Finishes at the last time seen if finish() was not called.
  ~WavWriter() override;

  void onTone(board::TimeUs time, double hz) override;

  // Writes the sound up to `end`, fills in the header and closes the file.
  // Throws std::runtime_error if any part could not be written.
  void finish(board::TimeUs end);

  // The file reached the largest size a WAV header can describe (about 13.5
  // hours of sound); what came later was left out.
  bool truncated() const { return truncated_; }
  const std::string& path() const { return path_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void renderUntil(board::TimeUs time);
  void flushSamples();
  void writeHeader(std::uint32_t dataBytes);

  std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<std::uint8_t[]> pending_;  // samples not yet handed to the file
  std::uint64_t used_ = 0;
  board::TimeUs start_ = 0;
  board::TimeUs lastTime_ = 0;
  std::uint64_t samples_ = 0;  // rendered since start_
  double toneHz_ = 0.0;
  double phase_ = 0.0;  // in periods, continuous across a change of frequency
  bool truncated_ = false;
  bool finished_ = false;
};

}  // namespace trace
