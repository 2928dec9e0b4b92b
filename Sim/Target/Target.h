// A target runs the firmware against a board model in virtual time: the
// host build on the native core, or the flash image on the emulated chip.
// Front ends (scenario runner, terminal simulator, traces) drive a Target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Board.h"

namespace soc {
class ExceptionTrace;
}  // namespace soc

namespace emu {
class ExecutionTracer;
}  // namespace emu

namespace sim {

using board::TimeUs;

struct TargetOptions {
  bool lseFault = false;          // the 32.768 kHz crystal never starts
  std::uint32_t tickStartMs = 0;  // initial value of the millisecond counter
  bool statistics = false;        // the image: collect the service tick's figures
  // The chip's exception trace (every handler's entry and exit, with its
  // time) keeps this many of the last events; 0: no trace, at no cost.
  std::size_t exceptionTrace = 0;
  // The image: follows every block and exception (coverage, profiles);
  // null: no tracing hook is installed.
  emu::ExecutionTracer* tracer = nullptr;
  // The image: snapshots of the whole machine kept for going back (GDB's
  // reverse execution, a step back in the live views), at most this many
  // bytes, the oldest dropped first; 0: none, at no cost.
  std::size_t historyBytes = 0;
};

class Target {
 public:
  virtual ~Target() = default;

  virtual board::Board& board() = 0;
  virtual const board::Board& board() const = 0;

  // Virtual time since power-on.
  virtual TimeUs now() const = 0;
  // Runs the firmware until virtual time reaches `time` (no-op if reached).
  // A halted processor lets time pass without running anything.
  virtual void runUntil(TimeUs time) = 0;

  // The processor has stopped for good (Error_Handler, a fault, a firmware
  // error the chip detected). haltReason() says why and where.
  virtual bool halted() const = 0;
  virtual std::string haltReason() const = 0;

  // Short name for messages: "host" or "image".
  virtual std::string kind() const = 0;

  // While a debugger holds the processor: "stopped by the debugger at
  // FUNCTION (FILE:LINE)"; empty otherwise (and without a debugger).
  virtual std::string debuggerHold() const { return {}; }

  // Goes back `us` of virtual time, within the history the target keeps
  // (TargetOptions::historyBytes): the board as it was then, and what the
  // person did after it forgotten; the run goes on from there. False when
  // the target keeps none.
  virtual bool stepBack(TimeUs /*us*/) { return false; }
  // The virtual time the history reaches back to, when the target keeps one.
  virtual std::optional<TimeUs> historyStart() const { return std::nullopt; }

  // The chip's exception trace since power-on (a debugger's reset starts a
  // new one), when TargetOptions asked for one ("Soc/ExceptionTrace.h");
  // null otherwise.
  virtual const soc::ExceptionTrace* exceptionTrace() const { return nullptr; }
};

}  // namespace sim
