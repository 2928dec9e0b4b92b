// The Cortex-M4 core: Unicorn runs the instructions; everything the core
// does around them is here. Exceptions are taken at block boundaries as the
// architecture takes them (8-word frame, FP frame when the FP context is
// active, EXC_RETURN, priorities and PRIMASK/BASEPRI, tail-chaining, no
// preemption among equal priorities). Instructions are counted as cycles
// for virtual time; WFI sleeps until the next event, an idle loop is
// skipped, a loop nothing can end and every fault end the run with a
// reason that names the function.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LoopDetector.h"
#include "MemoryImage.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"
#include "SymbolTable.h"

namespace emu {

// Watches exception entries and returns (statistics).
class ExecutionObserver {
 public:
  virtual ~ExecutionObserver() = default;
  virtual void onExceptionEntry(int exception, std::uint64_t instructions) = 0;
  virtual void onExceptionReturn(int exception, std::uint64_t instructions) = 0;
};

class Cpu {
 public:
  Cpu(VirtualClock& clock, Stm32f411& chip, MemoryImage& memory, const SymbolTable& symbols,
      Diagnostics& diagnostics);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Starts from the vector table's stack pointer and reset handler.
  void reset(std::uint32_t stackPointer, std::uint32_t resetHandler);
  // Runs until virtual time reaches `time` (or a little beyond: a block
  // runs to its end) or the processor halts.
  void runUntil(Ps time);

  bool halted() const { return halted_; }
  const std::string& haltReason() const { return haltReason_; }
  void setObserver(ExecutionObserver* observer) { observer_ = observer; }
  // Runs once, when the processor first reaches `address` (e.g. main).
  void onFirstArrival(std::uint32_t address, std::function<void()> action);

 private:
  struct Frame {
    int exception;
    std::uint32_t excReturn;
  };

  static void blockHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void codeHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void interruptHook(uc_engine* uc, std::uint32_t number, void* self);
  static bool invalidMemoryHook(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
  static std::uint64_t peripheralRead(uc_engine* uc, std::uint64_t offset, unsigned size, void* self);
  static void peripheralWrite(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                              void* self);
  static std::uint64_t privateRead(uc_engine* uc, std::uint64_t offset, unsigned size, void* self);
  static void privateWrite(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                           void* self);

  void onBlock(std::uint32_t address, std::uint32_t size);
  // Events, exceptions and the end of the run at a block boundary; true
  // when the block was left (an exception taken, the run stopped).
  bool atBoundary(std::uint32_t address);
  void onInterrupt(std::uint32_t number);
  std::uint32_t busRead(std::uint32_t address, unsigned size);
  void busWrite(std::uint32_t address, unsigned size, std::uint32_t value);
  void catchUp();
  void updateDeadline();
  void runSlice();
  void sleep(Ps target);

  std::optional<int> takeableException(bool ignorePrimask);
  int executionPriority(bool ignorePrimask);
  void enterException(int exception, std::uint32_t returnAddress);
  bool vectorTo(int exception);
  void returnFromException();
  void supervisorCall();
  void idleLoop(std::uint32_t address);
  bool interruptible();

  void halt(const std::string& reason);
  void leaveBlock(std::uint32_t address);
  void accessFault(const std::string& reason, std::uint32_t address, unsigned size, bool write);
  std::string instructionText(std::uint32_t address) const;
  LoopState loopState();
  std::uint32_t reg(int id);
  void setReg(int id, std::uint32_t value);

  VirtualClock& clock_;
  Stm32f411& chip_;
  ExceptionController& exceptions_;
  MemoryImage& memory_;
  const SymbolTable& symbols_;
  Diagnostics& diagnostics_;
  ExecutionObserver* observer_ = nullptr;
  LoopDetector loops_;
  uc_engine* uc_ = nullptr;

  std::uint32_t pc_ = 0;        // the instruction being run
  std::uint32_t resume_ = 0;    // where the next run starts
  std::uint64_t deadline_ = 0;  // instruction count of the next event or the end of the run
  Ps nextEvent_ = kNever;
  Ps target_ = 0;
  bool stopRequested_ = false;
  bool sleeping_ = false;
  bool halted_ = false;
  std::string haltReason_;
  std::string memoryFault_;
  std::vector<Frame> frames_;
  std::uint64_t exceptionsTaken_ = 0;
  std::uint32_t arrivalAddress_ = 0xFFFFFFFFU;
  std::function<void()> arrivalAction_;
};

}  // namespace emu
