// Follows every block the processor runs, with its modelled cycles, and
// every exception entry and return: what coverage and the cycle profile are
// made of. The processor installs its tracing block hook only while a tracer
// is attached; without one, a run pays nothing for it.
#pragma once

#include <cstdint>
#include <vector>

namespace soc {
class VirtualClock;
}  // namespace soc

namespace emu {

class ExecutionTracer {
 public:
  virtual ~ExecutionTracer() = default;
  // A processor starts from reset (each run of a scenario file, a
  // debugger's reset) with `clock`, and ends with `cycles` counted.
  virtual void beginRun(const soc::VirtualClock& /*clock*/) {}
  virtual void endRun(std::uint64_t /*cycles*/) {}
  // A block boundary is reached with `cycles` counted so far, before the
  // processor decides whether the block runs (an exception may be taken
  // there instead).
  virtual void onBoundary(std::uint64_t cycles) = 0;
  // The block [address, address + size) runs; its own cycles are
  // cyclesAfter - cyclesBefore. Peripheral accesses it makes come later.
  virtual void onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t cyclesBefore,
                       std::uint64_t cyclesAfter) = 0;
  // An exception is entered (before the entry's cycles are counted) or
  // returns (after the return's cycles are counted; a tail-chain counts
  // none).
  virtual void onExceptionEntry(int exception, std::uint64_t cycles) = 0;
  virtual void onExceptionReturn(int exception, std::uint64_t cycles) = 0;
};

// Several tracers behind one.
class TracerSet final : public ExecutionTracer {
 public:
  void add(ExecutionTracer* tracer) {
    if (tracer != nullptr) tracers_.push_back(tracer);
  }
  bool empty() const { return tracers_.empty(); }
  void beginRun(const soc::VirtualClock& clock) override {
    for (ExecutionTracer* tracer : tracers_) tracer->beginRun(clock);
  }
  void endRun(std::uint64_t cycles) override {
    for (ExecutionTracer* tracer : tracers_) tracer->endRun(cycles);
  }
  void onBoundary(std::uint64_t cycles) override {
    for (ExecutionTracer* tracer : tracers_) tracer->onBoundary(cycles);
  }
  void onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t before,
               std::uint64_t after) override {
    for (ExecutionTracer* tracer : tracers_) tracer->onBlock(address, size, before, after);
  }
  void onExceptionEntry(int exception, std::uint64_t cycles) override {
    for (ExecutionTracer* tracer : tracers_) tracer->onExceptionEntry(exception, cycles);
  }
  void onExceptionReturn(int exception, std::uint64_t cycles) override {
    for (ExecutionTracer* tracer : tracers_) tracer->onExceptionReturn(exception, cycles);
  }

 private:
  std::vector<ExecutionTracer*> tracers_;
};

}  // namespace emu
