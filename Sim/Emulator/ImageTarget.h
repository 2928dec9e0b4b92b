// The flash image (ELF) running on the emulated STM32F411 against the board
// model: a Target like the host build, plus what only the image can tell
// (the service tick's cost in modelled cycles, the emulation's speed, notes about
// register writes the chip ignored) and a look at its memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DebugTarget.h"
#include "Soc/MemoryMap.h"
#include "Target.h"

namespace emu {

// Collected only when TargetOptions::statistics asks for them.
struct ServiceTickFigures {
  std::size_t ticks = 0;
  std::uint64_t minInstructions = 0, medianInstructions = 0, maxInstructions = 0;
  std::uint64_t minCycles = 0, medianCycles = 0, maxCycles = 0;  // modelled Cortex-M4 cycles
  std::uint32_t cpuHz = 0;                                       // the core clock the cycles count at
};

class ImageTarget : public sim::Target, public gdb::DebugTarget {
 public:
  // Throws std::runtime_error with a message for a person when the file
  // cannot run (not an ARM executable for this chip, no vector table...).
  ImageTarget(const sim::TargetOptions& options, const std::string& elfPath);
  ~ImageTarget() override;

  board::Board& board() override;
  const board::Board& board() const override;
  sim::TimeUs now() const override;
  void runUntil(sim::TimeUs time) override;
  bool halted() const override;
  std::string haltReason() const override;
  std::string kind() const override { return "image"; }
  const soc::ExceptionTrace* exceptionTrace() const override;

  ServiceTickFigures serviceTick() const;
  // Simulated seconds per second of wall time spent in runUntil.
  double speed() const;
  // Register writes and settings the chip ignores or tolerates though the
  // firmware hardly means them, each with when and where.
  const std::vector<std::string>& notes() const;
  // The report for `calcsim --image ELF --stats`.
  std::string statisticsReport() const;

  // The word at an address of flash or SRAM, for tests and tools.
  std::optional<std::uint32_t> readWord(std::uint32_t address) const;
  std::optional<std::uint32_t> symbolAddress(std::string_view name) const;

  // ---- A debugger's view (ImageDebug.cpp)
  std::optional<std::uint64_t> readRegister(gdb::CoreRegister reg) override;
  bool writeRegister(gdb::CoreRegister reg, std::uint64_t value) override;
  bool readMemory(std::uint32_t address, std::uint8_t* data, std::size_t length) override;
  bool writeMemory(std::uint32_t address, const std::uint8_t* data, std::size_t length) override;
  bool eraseFlash(std::uint32_t address, std::uint32_t length) override;
  bool setBreakpoint(std::uint32_t address, bool on) override;
  bool setWatchpoint(std::uint32_t address, std::uint32_t length, gdb::WatchKind kind, bool on) override;
  void clearBreakpointsAndWatchpoints() override;
  std::optional<gdb::Stop> debugRun(gdb::TimeUs until, bool step) override;
  gdb::TimeUs debugNow() const override { return now(); }
  bool debugHalted() const override { return halted(); }
  std::string debugHaltReason() const override { return haltReason(); }
  void kill(const std::string& reason) override;
  void reset() override;
  std::string location() override;
  std::string timeText() const override;

  // ---- Going back (ImageHistory.cpp), with TargetOptions::historyBytes
  bool reversible() const override { return history_ != nullptr; }
  gdb::Stop reverseStep() override;
  gdb::Stop reverseContinue() override;
  bool stepBack(sim::TimeUs us) override;
  std::optional<sim::TimeUs> historyStart() const override;
  // The place the processor stands at: instructions run and exceptions
  // entered since power-on.
  std::uint64_t position() const;
  // Goes to `position` (within the history): false when it lies before it.
  bool goTo(std::uint64_t position);
  // Everything that makes up the machine now, as bytes: the core's
  // registers, every model's state, the SRAM and the flash (for tests: two
  // equal states run on alike).
  std::vector<std::uint8_t> machineState();
  // The history's size: its bytes, its snapshots and the virtual time it
  // reaches back to; the bytes of the latest snapshot.
  struct HistoryFigures {
    std::size_t bytes = 0;
    std::size_t snapshots = 0;
    std::size_t latestSnapshotBytes = 0;
    sim::TimeUs startUs = 0;
  };
  std::optional<HistoryFigures> historyFigures() const;

  // The parts of the target (ImageMachine.h).
  struct Machine;
  struct History;

 private:
  struct Program;
  sim::TargetOptions options_;
  std::string path_;
  std::unique_ptr<Program> program_;
  std::unique_ptr<board::Board> board_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<History> history_;

  // The runs, forwards (ImageHistory.cpp): replaying what the history holds
  // while the machine is behind its furthest place, else new ground.
  void beginRun();
  void advance(soc::Ps until, std::uint64_t limit);
  void newGround(soc::Ps until, std::uint64_t limit);
  // Runs the processor to `time` at most; returns why it stopped before
  // (no reason when it did not run at all).
  int runCpu(soc::Ps time, std::uint64_t limit);
  void startHistory();
  void debuggerEdited(bool flash);
};

// The statistics report of an image target; empty for other targets.
std::string imageStatisticsReport(const sim::Target& target);

// The flash image (ELF) on the emulated STM32F411.
std::unique_ptr<sim::Target> makeImageTarget(const sim::TargetOptions& options, const std::string& elfPath);

}  // namespace emu
