// Figures of an image run: the service tick's cost per tick (instructions
// and modelled cycles from the entry of its interrupt to its return, the
// entry and return included), the exceptions taken, and the speed of the
// emulation. Kept in constant memory, however long the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Cpu.h"
#include "Soc/ExceptionController.h"

namespace emu {

struct Spread {
  std::uint64_t min = 0, median = 0, max = 0;
};

struct TickCost {
  std::size_t ticks = 0;
  Spread instructions;
  Spread cycles;
};

// A distribution of counts: exact below kExact, where every service tick
// lies; larger values share one bin (their median would be given as the
// maximum). Minimum and maximum are always exact.
class CountHistogram {
 public:
  static constexpr std::size_t kExact = 16384;

  void add(std::uint64_t value);
  std::uint64_t count() const { return count_; }
  // The median is the element at index count / 2 of the sorted values.
  Spread spread() const;

 private:
  std::array<std::uint32_t, kExact> bins_{};
  std::uint64_t beyond_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t min_ = 0;
  std::uint64_t max_ = 0;
};

class ImageStatistics : public ExecutionObserver {
 public:
  explicit ImageStatistics(int tickException);

  void onExceptionEntry(int exception, std::uint64_t instructions, std::uint64_t cycles) override;
  void onExceptionReturn(int exception, std::uint64_t instructions, std::uint64_t cycles) override;

  TickCost tickCost() const;
  std::uint64_t taken(int exception) const { return taken_[static_cast<std::size_t>(exception)]; }

 private:
  int tickException_;
  std::array<std::uint64_t, soc::ExceptionController::kExceptionCount> taken_{};
  std::unique_ptr<CountHistogram> tickInstructions_;
  std::unique_ptr<CountHistogram> tickCycles_;
  std::uint64_t startInstructions_ = 0;
  std::uint64_t startCycles_ = 0;
  bool inTick_ = false;
};

}  // namespace emu
