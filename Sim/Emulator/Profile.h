// The cycle profile of the flash image: every modelled cycle of a run
// charged to the exact stack it was spent in, followed from the calls (a
// block ending in BL or BLX), the returns (reaching a return address on the
// stack) and the exception entries and returns. Each frame is completed
// with the DWARF inline chain of its address, so functions the compiler
// inlined keep their frames. Interrupt handlers are roots of their own,
// with the exception's entry and return cycles as a frame of their own.
//
// Writes collapsed stacks (flamegraph.pl, speedscope), the ten costliest
// functions, and feeds a timeline (handler slices, screen calls, the
// service tick's cycles) to a TimelineSink.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "DebugInfo.h"
#include "ExecutionTracer.h"
#include "MemoryImage.h"
#include "Soc/MemoryMap.h"
#include "SymbolTable.h"

namespace emu {

// What a timeline view receives from the profile; times in ps of virtual
// time since the run's power-on.
class TimelineSink {
 public:
  virtual ~TimelineSink() = default;
  virtual void handlerSlice(int exception, const std::string& handler, soc::Ps begin, soc::Ps end,
                            std::uint64_t cycles) = 0;
  virtual void screenSlice(const std::string& screen, soc::Ps begin, soc::Ps end) = 0;
  virtual void serviceTick(soc::Ps end, std::uint64_t cycles) = 0;
};

class Profile final : public ExecutionTracer {
 public:
  static constexpr const char* kExceptionFrame = "[exception entry and return]";

  struct FunctionCost {
    std::string name;
    std::uint64_t self = 0;
    std::uint64_t total = 0;
    std::uint64_t calls = 0;  // times entered (an inlined one: entered from its caller's code)
  };

  Profile(const DebugInfo& debug, const SymbolTable& symbols, const MemoryImage& code, int tickException);

  void setTimeline(TimelineSink* sink) { timeline_ = sink; }

  void beginRun(const soc::VirtualClock& clock) override;
  void endRun(std::uint64_t cycles) override;
  void onBoundary(std::uint64_t cycles) override;
  void onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t before, std::uint64_t after) override;
  void onExceptionEntry(int exception, std::uint64_t cycles) override;
  void onExceptionReturn(int exception, std::uint64_t cycles) override;

  // Every cycle charged, over all runs.
  std::uint64_t totalCycles() const { return total_; }
  void writeCollapsed(std::ostream& out) const;
  // Costliest first, by total cycles then self cycles.
  std::vector<FunctionCost> functions() const;
  std::string topTenTable() const;

 private:
  struct Node {
    std::uint32_t parent;
    std::uint32_t name;
    std::uint32_t depth;
    std::uint64_t self = 0;
    std::int32_t screen = -1;  // the screen function on its path (a name), -1 for none
  };
  struct Call {
    std::uint32_t returnAddress;
    std::uint32_t base;  // the caller's node at the call site
  };
  struct Context {
    int exception = 0;  // 0: thread mode
    std::vector<Call> calls;
    std::uint32_t root = 0;  // a handler's first frame, under which what it jumps to goes
    std::uint32_t leaf = 0;  // where cycles go now
    std::uint32_t exitNode = 0;
    std::uint32_t lastEnd = 0;  // the end of the block before, and whether it ended in a call
    bool lastCalled = false;
    bool fp = false;
    bool entryMeasured = false;
    bool tailChained = false;
    std::uint64_t entryCycles = 0;
    soc::Ps entryTime = 0;
    std::int32_t screen = -1;
    soc::Ps screenSince = 0;
  };
  struct PendingReturn {
    bool active = false;
    std::uint64_t cycles = 0;
    std::uint32_t leaf = 0;
    std::uint32_t exitNode = 0;
    bool fp = false;
  };

  std::uint32_t nameId(const std::string& name);
  std::uint32_t child(std::uint32_t parent, std::uint32_t name);
  // The node of the frames at `address` under `base`.
  std::uint32_t nodeAt(std::uint32_t base, std::uint32_t address);
  const std::vector<std::uint32_t>& framesAt(std::uint32_t address);
  // Where the frames of `address` go when no call is on the stack.
  std::uint32_t baseOf(const Context& context, std::uint32_t address);
  void charge(std::uint32_t node, std::uint64_t upTo);
  void resolveReturn(bool tailChain);
  void enter(std::uint32_t from, std::uint32_t to);
  bool endsInCall(std::uint32_t address, std::uint32_t size);
  void screenChanged(Context& context);
  std::string path(std::uint32_t node) const;
  soc::Ps now() const;

  const DebugInfo& debug_;
  const SymbolTable& symbols_;
  const MemoryImage& code_;
  int tickException_;
  TimelineSink* timeline_ = nullptr;
  const soc::VirtualClock* clock_ = nullptr;

  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> nameIds_;
  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> children_;
  std::unordered_map<std::uint64_t, std::uint32_t> nodeAt_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> frames_;
  std::unordered_map<std::uint64_t, bool> callBlocks_;
  std::vector<std::uint64_t> entries_;  // per name

  std::vector<Context> contexts_;
  PendingReturn pending_;
  bool boundarySinceReturn_ = false;
  std::uint64_t last_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace emu
