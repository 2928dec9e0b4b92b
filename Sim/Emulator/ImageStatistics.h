// Figures of an image run: the service tick's cost per tick (instructions
// from the entry of its interrupt to its return, counted as cycles), the
// exceptions taken, and the speed of the emulation.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Cpu.h"
#include "Soc/ExceptionController.h"

namespace emu {

struct TickCost {
  std::size_t ticks = 0;
  std::uint64_t min = 0, median = 0, max = 0;  // cycles
};

class ImageStatistics : public ExecutionObserver {
 public:
  explicit ImageStatistics(int tickException) : tickException_(tickException) {}

  void onExceptionEntry(int exception, std::uint64_t instructions) override;
  void onExceptionReturn(int exception, std::uint64_t instructions) override;

  // Wall time spent running, measured around each run.
  void addWallTime(std::chrono::steady_clock::duration spent) { wall_ += spent; }
  double wallSeconds() const { return std::chrono::duration<double>(wall_).count(); }

  TickCost tickCost() const;
  std::uint64_t taken(int exception) const { return taken_[static_cast<std::size_t>(exception)]; }

 private:
  int tickException_;
  std::array<std::uint64_t, ExceptionController::kExceptionCount> taken_{};
  std::vector<std::uint32_t> tickCycles_;
  std::uint64_t tickStart_ = 0;
  bool inTick_ = false;
  std::chrono::steady_clock::duration wall_{};
};

}  // namespace emu
