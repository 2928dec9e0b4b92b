// The native core: the host build of the firmware (Core/, Libs/ and the
// register-level chip library compiled for the host) runs on a fiber and
// drives the chip model. Every register access arrives at the model's bus
// through the register type; interrupts are taken between register
// accesses and at waits by the model's NVIC; virtual time passes where the
// firmware waits (__WFI, __NOP in the chip library's wait loops) and by a
// small fixed cost per register access.
//
// One native core exists at a time in a process: the firmware's register
// accesses and intrinsics reach it through C entry points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Board.h"
#include "BoardWiring.h"
#include "Fiber.h"
#include "FirmwareModule.h"
#include "MemoryWindow.h"
#include "Soc/Registers.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"
#include "Target.h"

namespace native {

// The DMA's memory port on the host: a 32-bit bus address names the
// firmware's own data (or its stack, or the chip's RAM window for the heap)
// by the low 32 bits of the host address.
class FirmwareMemory final : public soc::MemoryPort {
 public:
  FirmwareMemory(const FirmwareModule& firmware, const Fiber& fiber, const MemoryWindow& ram)
      : firmware_(firmware), fiber_(fiber), ram_(ram) {}
  bool write(std::uint32_t address, const void* data, std::uint32_t size) override;

 private:
  const FirmwareModule& firmware_;
  const Fiber& fiber_;
  const MemoryWindow& ram_;
};

class NativeCore {
 public:
  // Power-on: reserves the peripheral window, maps the RAM window, loads
  // the firmware and prepares its fiber. Throws std::runtime_error with a
  // clear message when any of it fails.
  NativeCore(const sim::TargetOptions& options, board::Board& board, const std::string& firmwarePath);
  NativeCore(const NativeCore&) = delete;
  NativeCore& operator=(const NativeCore&) = delete;
  ~NativeCore();

  // The core the firmware's entry points act on; aborts with a message when
  // no board is powered.
  static NativeCore& current();

  // ---- front end
  board::TimeUs now() const { return clock_.nowUs(); }
  void runUntil(board::TimeUs time);
  bool halted() const { return halted_; }
  const std::string& haltReason() const { return haltReason_; }
  // The model's notes and the halt, in order, each with its time and place.
  std::vector<std::string> diagnostics() const;
  void* firmwareSymbol(const char* name) const { return firmware_.symbol(name); }
  // Simulated seconds per second of wall time spent in runUntil.
  double speed() const;
  const soc::ExceptionTrace* exceptionTrace() const { return exceptions_.trace(); }

  // ---- the firmware's entry points; `caller` is its return address
  std::uint32_t read(std::uintptr_t address, unsigned size, const void* caller);
  void write(std::uintptr_t address, unsigned size, std::uint32_t value, const void* caller);
  void waitForInterrupt(const void* caller);
  void nop(const void* caller);
  void setInterruptsMasked(bool masked, const void* caller);

 private:
  // Cycles of the core clock that one register access stands for (the
  // load or store and the bus transfer), and one NOP.
  static constexpr std::uint64_t kAccessCycles = 4;
  static constexpr std::uint64_t kNopCycles = 1;

  static void fiberEntry(void* self);
  void resetPath();
  void requireFiber(const char* what) const;
  // Time passes by `cycles`; events fall due, interrupts are taken, and the
  // fiber gives control back when the front end's time is reached.
  void spend(std::uint64_t cycles);
  // Brings the model up to the present when an event has fallen due.
  void catchUp() {
    if (clock_.now() >= nextEvent_) advanceEvents();
  }
  void advanceEvents();
  void takeInterrupts();
  bool wakeable() const;
  void runHandler(int exception);
  void yieldAtDeadline();
  void stop(std::string why);
  static void release(std::string& text);
  [[noreturn]] void leave();
  void settleMaskedNops();
  std::string where(const void* caller) const;

  struct Registration {
    explicit Registration(NativeCore* core);
    ~Registration();
  };

  sim::TargetOptions options_;
  board::Board& board_;
  Registration registration_;
  MemoryWindow peripherals_;
  MemoryWindow ram_;
  FirmwareModule firmware_;
  Fiber fiber_;
  FirmwareMemory memory_;
  soc::VirtualClock clock_;
  soc::Diagnostics notes_;
  soc::Stm32f411 chip_;
  machine::BoardWiring wiring_;
  soc::ExceptionController& exceptions_;

  soc::Ps deadline_ = 0;
  soc::Ps nextEvent_ = 0;
  bool started_ = false;
  bool halted_ = false;
  bool primask_ = false;
  std::string haltReason_;
  const void* caller_ = nullptr;  // the firmware code at the last entry point
  // NOPs in a row with interrupts masked and no register access between,
  // whose time is not yet taken.
  std::uint64_t maskedNops_ = 0;
  // The register that the firmware polls: the same value read again and again.
  std::uintptr_t pollAddress_ = 0;
  std::uint32_t pollValue_ = 0;
  std::uint32_t polls_ = 0;
  soc::Ps stormTime_ = soc::kNever;
  std::uint32_t stormCount_ = 0;
  std::vector<void (*)()> handlers_;
  std::vector<bool> handlerLooked_;
  double wallSeconds_ = 0.0;
};

}  // namespace native
