// The Cortex-M4 core: Unicorn runs the instructions; everything the core
// does around them is here. Exceptions are taken at block boundaries as the
// architecture takes them (8-word frame, FP frame when the FP context is
// active, EXC_RETURN, priorities and PRIMASK/BASEPRI, tail-chaining, no
// preemption among equal priorities). Virtual time advances by the cycles
// CycleModel gives each block, exception and bus access; WFI sleeps until the next event, an idle loop is
// skipped, a loop nothing can end and every fault end the run with a
// reason that names the function.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CycleModel.h"
#include "DebugTarget.h"
#include "ExecutionTracer.h"
#include "InstructionFinder.h"
#include "LoopDetector.h"
#include "MemoryImage.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"
#include "SymbolTable.h"

namespace emu {

class RegisterWrites;

// Watches exception entries and returns (statistics).
class ExecutionObserver {
 public:
  virtual ~ExecutionObserver() = default;
  // The counts so far: instructions run and modelled cycles.
  virtual void onExceptionEntry(int exception, std::uint64_t instructions, std::uint64_t cycles) = 0;
  virtual void onExceptionReturn(int exception, std::uint64_t instructions, std::uint64_t cycles) = 0;
};

class Cpu {
 public:
  Cpu(soc::VirtualClock& clock, soc::Stm32f411& chip, MemoryImage& memory, const SymbolTable& symbols,
      soc::Diagnostics& diagnostics);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Starts from the vector table's stack pointer and reset handler.
  void reset(std::uint32_t stackPointer, std::uint32_t resetHandler);
  // Runs until virtual time reaches `time` (or a little beyond: a block
  // runs to its end) or the processor halts.
  void runUntil(soc::Ps time);

  bool halted() const { return halted_; }
  const std::string& haltReason() const { return haltReason_; }
  void setObserver(ExecutionObserver* observer) { observer_ = observer; }
  // Follows every block run (coverage, profiles): installs the tracing
  // block hook in place of the plain one; null removes it (CpuTrace.cpp).
  // Set before the first run: code translated before keeps its hook.
  void setTracer(ExecutionTracer* tracer);
  // Runs once, when the processor first reaches `address` (e.g. main).
  void onFirstArrival(std::uint32_t address, std::function<void()> action);

  // ---- A debugger's control (CpuDebug.cpp)
  // What a watchpoint watches: the debugger's own kinds.
  using WatchKind = gdb::WatchKind;
  enum class DebugStop { None, Breakpoint, Watchpoint, Step, Position };
  struct WatchHit {
    std::uint32_t address = 0;
    WatchKind kind = WatchKind::Write;
  };
  // Breakpoints stop before the instruction at their address runs (one
  // inside an IT block stops after the block); as many as wanted.
  void setBreakpoint(std::uint32_t address, bool on);
  // Watchpoints stop after the instruction that accessed the range (SRAM,
  // flash or a peripheral register); as many as wanted.
  void setWatchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on);
  void clearDebugPoints();
  // While suspended, breakpoints and watchpoints stop nothing (the run goes
  // back to a place through them).
  void suspendDebugPoints(bool suspended) { debugPointsSuspended_ = suspended; }
  // The next runUntil stops after one instruction (an IT block and the IT
  // instruction before it count as one; an exception taken on the way
  // stops at its handler's first instruction).
  void requestStep() { stepPending_ = true; }
  // Why the last runUntil stopped before its time; cleared by the next.
  DebugStop debugStop() const { return debugStop_; }
  const WatchHit& watchHit() const { return watchHit_; }
  // The next instruction to run (the PC the debugger sees).
  std::uint32_t programCounter() const { return resume_; }
  // Core registers by Unicorn id; the PC goes through programCounter.
  std::uint64_t debugRegister(int id);
  void setDebugRegister(int id, std::uint64_t value);
  // The translated code of a range that was written (flash by a debugger).
  void codeChanged(std::uint32_t address, std::uint32_t size);
  // A debugger's accesses to the register blocks, through the same models
  // and diagnostics; empty or false where no model serves the address.
  std::optional<std::uint32_t> debugBusRead(std::uint32_t address, unsigned size);
  bool debugBusWrite(std::uint32_t address, unsigned size, std::uint32_t value);
  // Ends the run for good, with the reason given (a debugger's kill).
  void stop(const std::string& reason) { halt(reason); }

  // ---- Positions in the run (CpuPosition.cpp): every instruction run and
  // every exception entered moves the position on by one. Stops for the
  // debugger, for the end of a run or for a position do not change what
  // runs, nor when: the machine goes through the same states whatever
  // stopped it on the way.
  static constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};
  std::uint64_t position() const;
  // The instructions run to the place the processor stands at.
  std::uint64_t instructionsRun() const { return position() - exceptionsTaken_; }
  // The next runUntil stops at `position` at the latest: before the
  // instruction there, or at the first place after it where a debugger may
  // stop (not inside an IT block, at a handler's first instruction after an
  // exception entry), with DebugStop::Position. kNoPosition: no limit.
  void limitPosition(std::uint64_t position) { positionLimit_ = position; }
  // The last place before the limit where a debugger may stop, met in the
  // run that stopped at it; kNoPosition when none was met.
  std::uint64_t lastStopPlace() const { return lastStopPlace_; }
  // A stretch of the run is being run again: what follows it (a tracer,
  // the statistics) hears nothing of it.
  void setReplaying(bool replaying) { replaying_ = replaying; }
  // Saved or loaded: the core's registers (Unicorn's context) apart, and
  // everything the core keeps around them, the timing model's caches and
  // the loop finder's state included; not the debugger's breakpoints.
  std::vector<std::uint8_t> saveRegisters();
  void loadRegisters(const std::vector<std::uint8_t>& context);
  void archive(state::Archive& archive);
  // The flash changed under a snapshot being loaded: translations and what
  // was decoded from the code are dropped.
  void flashReplaced() { codeChanged(soc::kFlash.base, soc::kFlash.size); }

 private:
  struct Frame {
    int exception;
    std::uint32_t excReturn;
  };

  static void blockHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void tracedBlockHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void codeHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void interruptHook(uc_engine* uc, std::uint32_t number, void* self);
  static void watchHook(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                        void* self);
  static bool invalidMemoryHook(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
  static std::uint64_t peripheralRead(uc_engine* uc, std::uint64_t offset, unsigned size, void* self);
  static void peripheralWrite(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self);
  static std::uint64_t privateRead(uc_engine* uc, std::uint64_t offset, unsigned size, void* self);
  static void privateWrite(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                           void* self);

  void onBlock(std::uint32_t address, std::uint32_t size);
  // What a block may meet before it runs (a halt, the first arrival, an
  // event or exception due); true when the block was left.
  [[gnu::noinline]] bool beforeBlock(std::uint32_t address);
  // Timing: what a block, a peripheral access and an exception cost.
  void chargeBlock(std::uint32_t address, std::uint32_t size);
  void chargeBusAccess(std::uint32_t address);
  void subscribeToTiming();
  void applyTimingChanges();
  // Debugging, per instruction: true when the run stops before `address`.
  bool debugStopBefore(std::uint32_t address);
  void watchAccess(std::uint32_t address, unsigned size, bool write);
  void beginDebugRun();
  // Unicorn's translated code, of a range or of all memory.
  void dropTranslations(std::uint32_t address, std::uint32_t size);
  void forgetTranslations();
  void endDebugRun();
  // Events, exceptions and the end of the run at a block boundary; true
  // when the block was left (an exception taken, the run stopped).
  bool atBoundary(std::uint32_t address);
  void onInterrupt(std::uint32_t number);
  std::uint32_t busRead(std::uint32_t address, unsigned size);
  void busWrite(std::uint32_t address, unsigned size, std::uint32_t value);
  void catchUp();
  void updateDeadline();
  void runSlice();
  // An exception that ends a sleep, taken before the run resumes: true when
  // it was (the run then went on from its handler).
  bool enterOnWaking();
  void sleep(soc::Ps target);

  std::optional<int> takeableException(bool ignorePrimask);
  int executionPriority(bool ignorePrimask);
  void enterException(int exception, std::uint32_t returnAddress);
  std::uint32_t vectorAddress(int exception) const;
  // Vectors to the exception's handler, from the xPSR of the context left;
  // the writes gathered before go with the vector's.
  bool vectorTo(int exception, std::uint32_t xpsr, RegisterWrites& writes);
  void returnFromException(std::uint32_t pc);
  void supervisorCall();
  [[gnu::noinline]] bool idleLoop(std::uint32_t address);
  bool interruptible();

  void halt(const std::string& reason);
  void leaveBlock(std::uint32_t address);
  // The instruction that made the peripheral access or data fault being
  // handled; the one behind a processor exception or a failed run; the one
  // a note made now is about.
  std::uint32_t accessInstruction();
  std::uint32_t faultInstruction();
  std::uint32_t contextInstruction();
  // The hook on every instruction, only while a debugger needs it.
  void followInstructions(bool on);
  void accessFault(const std::string& reason, std::uint32_t address, unsigned size, bool write);
  std::string instructionText(std::uint32_t address) const;
  [[gnu::noinline]] LoopState loopState();
  std::uint32_t reg(int id);
  void setReg(int id, std::uint32_t value);

  soc::VirtualClock& clock_;
  soc::Stm32f411& chip_;
  soc::ExceptionController& exceptions_;
  MemoryImage& memory_;
  const SymbolTable& symbols_;
  soc::Diagnostics& diagnostics_;
  ExecutionObserver* observer_ = nullptr;
  LoopDetector loops_;
  CycleModel cycles_;
  InstructionFinder finder_;
  uc_engine* uc_ = nullptr;

  uc_hook blockHook_ = 0;  // the plain block hook, or the tracing one with a tracer
  ExecutionTracer* tracer_ = nullptr;
  uc_hook instructionHook_ = 0;  // installed while debugging
  std::uint32_t pc_ = 0;         // the instruction being run, while the hook follows them
  bool inAccess_ = false;        // a peripheral access is being served
  // Timing changes the model told of during the access being served.
  static constexpr unsigned kFlashTiming = 1U << 0;
  static constexpr unsigned kClockTiming = 1U << 1;
  unsigned pendingTiming_ = 0;
  std::uint32_t resume_ = 0;    // where the next run starts
  std::uint64_t deadline_ = 0;  // cycle count of the next event or the end of the run
  soc::Ps nextEvent_ = soc::kNever;
  soc::Ps target_ = 0;
  bool stopRequested_ = false;
  bool sleeping_ = false;
  bool woken_ = false;  // a sleep has just ended with an exception to take
  bool halted_ = false;
  std::string haltReason_;
  std::string memoryFault_;
  std::vector<Frame> frames_;
  std::uint64_t exceptionsTaken_ = 0;
  // PRIMASK, FAULTMASK and BASEPRI as last read, at that cycle count.
  std::array<std::uint32_t, 3> masks_{};
  bool masksKnown_ = false;
  std::uint64_t masksCycles_ = 0;
  std::uint32_t arrivalAddress_ = 0xFFFFFFFFU;
  std::function<void()> arrivalAction_;

  // The vector an exception was just taken through, until its handler's
  // first block runs: a fetch that fails there is the vector's fault.
  std::uint32_t vectorEntry_ = 0;
  std::uint32_t vectoredTo_ = 0xFFFFFFFFU;
  int vectoredException_ = 0;
  // A debugger cleared the Thumb bit of xPSR: the next instruction faults.
  bool thumbCleared_ = false;

  // Debugging state (CpuDebug.cpp).
  struct Watchpoint {
    std::uint32_t address;
    std::uint32_t length;
    WatchKind kind;
  };
  // Rebuilds the lookup after a change: pages, ends, the memory hook.
  void watchpointsChanged();
  bool debugging_ = false;  // breakpoints, watchpoints or a step: the code hook checks
  bool debugPointsSuspended_ = false;
  std::vector<std::uint32_t> breakpoints_;  // sorted
  // Found in constant time when an access is nowhere near one (a set of
  // watched pages), else by a binary search: sorted by address, each with
  // the highest end of the ones up to it.
  std::vector<Watchpoint> watchpoints_;
  std::vector<std::uint64_t> watchEnds_;
  std::vector<Watchpoint> wideWatchpoints_;  // too long to list by page; checked one by one
  std::unordered_set<std::uint32_t> watchedPages_;
  uc_hook watchHook_ = 0;  // one memory hook over the span of the watched flash and SRAM
  std::uint64_t hookLow_ = 0, hookHigh_ = 0;
  int hookTypes_ = 0;
  void removeWatchHook();
  // Code translated without the instruction hook since it was last on /
  // with it since the debugger came: what a change of the hook must flush.
  bool hooklessCode_ = true;
  bool translationsStale_ = false;  // flushed before the next run
  bool hookedCode_ = false;
  bool stepPending_ = false;
  bool stepping_ = false;
  std::uint32_t stepBudget_ = 0;
  bool firstInstruction_ = false;   // the run's first instruction passes its breakpoint
  std::uint32_t expectedNext_ = 0;  // the address after the instruction last run
  // The run passes a breakpoint at its first instruction: the processor was
  // stopped there by the debugger (not by the end of a run) or sent there.
  bool passBreakpoint_ = false;

  // Positions (CpuPosition.cpp).
  // The instructions of [from, end), by their encodings.
  std::uint64_t instructionsIn(std::uint32_t from, std::uint32_t end) const;
  // The position of the instruction at `address` in the block being run.
  std::uint64_t positionOf(std::uint32_t address);
  // Before a block is charged: true when the run stops there for the limit.
  bool limitReachedBy(std::uint32_t address, std::uint32_t size);
  // The block the run resumes in was charged when it began: a stop inside
  // it, at resume_; it ends at chargedEnd_.
  bool chargedAhead_ = false;
  std::uint32_t chargedEnd_ = 0;
  // An idle loop whose skip the end of a run cut short: the next run
  // resumes the skip there.
  static constexpr std::uint32_t kNoLoop = 0xFFFFFFFFU;
  std::uint32_t idleAt_ = kNoLoop;
  bool loopsStale_ = true;  // the loop finder forgets its candidate at the next run
  std::uint64_t positionLimit_ = kNoPosition;
  std::uint64_t lastStopPlace_ = kNoPosition;
  // The block being run: where it starts, its position there, and the
  // walk through it to the instruction last looked at.
  std::uint32_t blockStart_ = 0;
  std::uint64_t blockPosition_ = 0;
  std::uint32_t walkAddress_ = 0;
  std::uint64_t walkPosition_ = 0;
  bool replaying_ = false;
  uc_context* context_ = nullptr;
  std::uint32_t itLeft_ = 0;  // instructions of an IT block still to come
  bool watchPending_ = false;
  WatchHit watchHit_;
  DebugStop debugStop_ = DebugStop::None;
};

}  // namespace emu
