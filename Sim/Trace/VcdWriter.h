// The board's nets as a Value Change Dump, for GTKWave and other waveform
// viewers: every net the chip drives or reads, the buzzer pin with its square
// wave and the tone's frequency, and the raw knob readings.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"

namespace trace {

// Virtual time is kept in whole microseconds, but a service tick moves many
// pins within the same microsecond (eight shift-register clock pulses, the
// latch, the digit decoder). The dump therefore counts in nanoseconds: a
// change at virtual time t us is written at t * 1000 + n ns, where n is its
// place among the changes of that microsecond, so every pulse stays visible
// and in order. The buzzer's edges fall at their exact times.
class VcdWriter final : public board::BoardObserver {
 public:
  // Creates the file and records the board's levels at `start` as the
  // initial values. Throws std::runtime_error when the file cannot be created.
  VcdWriter(const std::string& path, const board::Board& board, board::TimeUs start);
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;
  // Finishes at the last time seen if finish() was not called.
  ~VcdWriter() override;

  void onNetLevel(board::TimeUs time, board::Net net, board::Level level) override;
  void onTone(board::TimeUs time, double hz) override;
  void onKnob(board::TimeUs time, board::Knob knob, double volts) override;

  // Writes the buzzer's edges up to `end`, a closing timestamp, and closes
  // the file. Throws std::runtime_error if any part could not be written.
  void finish(board::TimeUs end);

  const std::string& path() const { return path_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  struct Signal {
    std::string scope;
    std::string name;
    std::string code;
    int width = 1;  // 0: a real number
    std::string value;
  };

  int addSignal(const std::string& scope, const std::string& name, int width);
  void writeHeader();
  void writeInitialValues(const board::Board& board);
  std::uint64_t stamp(board::TimeUs time);
  void writeTime(std::uint64_t ns);
  void setValue(int signal, const std::string& value);
  void writeBuzzerEdgesBefore(std::uint64_t ns);
  std::uint64_t nextBuzzerEdge() const;
  void put(const std::string& text);
  void put(const char* text, std::size_t size);
  void flush();

  std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<char[]> out_;  // written to the file in large pieces
  std::size_t used_ = 0;
  std::vector<Signal> signals_;
  std::array<int, board::kNetCount> netSignal_{};
  int buzzerHzSignal_ = -1;
  std::array<int, 2> knobSignal_{};

  std::uint64_t lastWrittenNs_ = 0;
  bool anyTimeWritten_ = false;
  board::TimeUs currentUs_ = 0;
  std::uint64_t orderInUs_ = 0;

  double toneHz_ = 0.0;
  std::uint64_t waveStartNs_ = 0;
  std::uint64_t waveEdges_ = 0;  // edges written since waveStartNs_
  bool buzzerHigh_ = false;
  bool finished_ = false;
};

}  // namespace trace
