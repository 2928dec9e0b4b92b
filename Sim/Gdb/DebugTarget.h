// What the GDB server needs of a processor to debug it: its registers (in
// the order of the target description), its memory through the chip's
// bus, breakpoints and watchpoints, and runs in virtual time that a
// debugger event can end early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace gdb {

using TimeUs = std::uint64_t;

enum class WatchKind { Write, Read, Access };

struct Stop {
  // HistoryBegin: a run backwards reached the start of the history.
  enum class Reason { Breakpoint, Watchpoint, Step, HistoryBegin };
  Reason reason = Reason::Breakpoint;
  std::uint32_t watchAddress = 0;  // with Watchpoint
  WatchKind watchKind = WatchKind::Write;
};

// A register of the Cortex-M4F core, named by what it is: r0..r12
// (General, index 0..12), d0..d15 (Double, index 0..15), the rest by kind.
// The debugger's own numbering of them stays in the server (RegisterSet.h).
struct CoreRegister {
  enum class Kind {
    General,
    Sp,
    Lr,
    Pc,
    Xpsr,
    Msp,
    Psp,
    Primask,
    Basepri,
    Faultmask,
    Control,
    Double,
    Fpscr
  };
  Kind kind = Kind::General;
  int index = 0;
};

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;

  // A register's value; empty (or false) for one the core lacks.
  virtual std::optional<std::uint64_t> readRegister(CoreRegister reg) = 0;
  virtual bool writeRegister(CoreRegister reg, std::uint64_t value) = 0;

  // Memory as the processor sees it, register blocks through their models.
  // False (nothing or part done) where an address is not mapped or a
  // register refuses the access.
  virtual bool readMemory(std::uint32_t address, std::uint8_t* data, std::size_t length) = 0;
  virtual bool writeMemory(std::uint32_t address, const std::uint8_t* data, std::size_t length) = 0;

  // Erases a range of the flash to 0xFF where it lies (GDB's `load` erases
  // before it writes); false, with nothing erased, when any of it is not
  // flash.
  virtual bool eraseFlash(std::uint32_t address, std::uint32_t length) = 0;

  // Any number of each; false when the address cannot hold one.
  virtual bool setBreakpoint(std::uint32_t address, bool on) = 0;
  virtual bool setWatchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) = 0;
  virtual void clearBreakpointsAndWatchpoints() = 0;

  // Runs until virtual time reaches `until` or a breakpoint, watchpoint or
  // the end of a single step (`step`) stops the processor first. A step
  // cut short by the time goes on at the next call.
  virtual std::optional<Stop> debugRun(TimeUs until, bool step) = 0;
  virtual TimeUs debugNow() const = 0;
  // The processor has stopped for good (a fault, Error_Handler, a kill).
  virtual bool debugHalted() const = 0;
  virtual std::string debugHaltReason() const = 0;
  // Ends the run for good.
  virtual void kill(const std::string& reason) = 0;
  // Back to the reset vector with the board powered again. The flash keeps
  // what is in it (a debugger's load included), as on a real chip; throws
  // std::runtime_error, the target unchanged, when the chip cannot start.
  virtual void reset() = 0;

  // ---- Running backwards, on a target that keeps a history of its run.
  virtual bool reversible() const { return false; }
  // Back by one step (the place a step forward from which ends here), or
  // back to the latest earlier stop of a breakpoint or watchpoint, or to
  // the start of the history, which says so. Going forward again runs the
  // same instructions, with the same inputs at the same times.
  virtual Stop reverseStep() { return Stop{Stop::Reason::HistoryBegin}; }
  virtual Stop reverseContinue() { return Stop{Stop::Reason::HistoryBegin}; }

  // "FUNCTION (FILE:LINE)" of the next instruction.
  virtual std::string location() = 0;
  // Extra figures for `monitor time`: virtual time and instruction count of
  // the place the processor stands at.
  virtual std::string timeText() const = 0;
};

}  // namespace gdb
