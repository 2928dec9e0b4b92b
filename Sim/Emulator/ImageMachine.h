// The parts of an image target (ImageTarget.cpp, ImageHistory.cpp): the
// program as read once, the machine that runs it, and its history.
#pragma once

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "BoardWiring.h"
#include "Cpu.h"
#include "ElfImage.h"
#include "ImageStatistics.h"
#include "ImageTarget.h"
#include "MachineHistory.h"
#include "MemoryImage.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"
#include "SourceLines.h"

namespace emu {
namespace image {

constexpr std::uint32_t kResetHz = soc::Rcc::kHsiHz;  // the core starts on the HSI
constexpr int kServiceTickException = soc::ExceptionController::irqException(26);  // TIM1_TRG_COM_TIM11

// The clock, its time moved on to `time` (a reset keeps virtual time).
inline soc::VirtualClock& startedAt(soc::VirtualClock& clock, soc::Ps time) {
  clock.skipTo(time);
  return clock;
}

// Exception entries and returns to the statistics and to a tracer.
class ExceptionFanOut final : public emu::ExecutionObserver {
 public:
  ExceptionFanOut(emu::ExecutionObserver* statistics, emu::ExecutionTracer* tracer)
      : statistics_(statistics), tracer_(tracer) {}
  void onExceptionEntry(int exception, std::uint64_t instructions, std::uint64_t cycles) override {
    if (statistics_ != nullptr) statistics_->onExceptionEntry(exception, instructions, cycles);
    tracer_->onExceptionEntry(exception, cycles);
  }
  void onExceptionReturn(int exception, std::uint64_t instructions, std::uint64_t cycles) override {
    if (statistics_ != nullptr) statistics_->onExceptionReturn(exception, instructions, cycles);
    tracer_->onExceptionReturn(exception, cycles);
  }

 private:
  emu::ExecutionObserver* statistics_;
  emu::ExecutionTracer* tracer_;
};

}  // namespace image

// The file as read once: what a reset programs back is the flash in memory.
struct ImageTarget::Program {
  emu::ElfImage image;
  emu::SourceLines lines;
  explicit Program(const std::string& path) : image(emu::ElfImage::load(path)), lines(path) {}
};

struct ImageTarget::Machine {
  const emu::ElfImage& image;
  emu::SourceLines& lines;
  board::Board& board;
  emu::MemoryImage memory;
  soc::VirtualClock clock{image::kResetHz};
  soc::Diagnostics diagnostics;
  soc::Stm32f411 chip;
  machine::BoardWiring wiring;
  std::unique_ptr<emu::ImageStatistics> statistics;  // only when asked for
  emu::ExecutionTracer* tracer = nullptr;            // only when asked for
  std::unique_ptr<image::ExceptionFanOut> fanOut;
  emu::Cpu cpu;
  std::chrono::steady_clock::duration wall{};
  double processorSeconds = 0;  // this process's processor time in the runs

  // Powered for the first time: the flash as the file programs it.
  Machine(const sim::TargetOptions& options, Program& program, board::Board& theBoard)
      : Machine(options, program, theBoard, 0) {
    memory.program(image.flash());
    start(options, image.initialStackPointer(), image.resetHandler());
  }

  // Powered again at `poweredAt` with the flash of the machine before: a
  // reset keeps what a debugger loaded, as a real chip keeps its flash. The
  // core starts from the vector table in that flash.
  Machine(const sim::TargetOptions& options, Program& program, board::Board& theBoard, soc::Ps poweredAt,
          const std::uint8_t* flash)
      : Machine(options, program, theBoard, poweredAt) {
    std::memcpy(memory.flash(), flash, soc::kFlash.size);
    start(options, *memory.read32(soc::kFlash.base), *memory.read32(soc::kFlash.base + 4));
  }

  void start(const sim::TargetOptions& options, std::uint32_t stackPointer, std::uint32_t resetHandler) {
    if (options.exceptionTrace != 0) chip.exceptions().startTrace(clock, options.exceptionTrace);
    if (options.statistics) {
      statistics = std::make_unique<emu::ImageStatistics>(image::kServiceTickException);
      cpu.setObserver(statistics.get());
    }
    if (options.tracer != nullptr) {
      tracer = options.tracer;
      fanOut = std::make_unique<image::ExceptionFanOut>(statistics.get(), tracer);
      cpu.setObserver(fanOut.get());
      cpu.setTracer(tracer);
      tracer->beginRun(clock);
    }
    cpu.reset(stackPointer, resetHandler);
    if (options.tickStartMs != 0) startTickAt(options.tickStartMs);
  }

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() {
    if (tracer != nullptr) tracer->endRun(clock.cycles());
  }

  // The chip library's millisecond counter starts where asked: set as main
  // begins, after the start-up code has cleared it, as a debugger would.
  void startTickAt(std::uint32_t ms) {
    const emu::Symbol* counter = image.symbols().find("uwTick");
    const emu::Symbol* main = image.symbols().find("main");
    if (counter == nullptr || counter->function || counter->size != 4 || main == nullptr || !main->function ||
        !memory.sramHolds(counter->address, 4)) {
      throw std::runtime_error(image.path() + ": cannot start the millisecond counter at " +
                               std::to_string(ms) + " ms: the image has no 4-byte uwTick in SRAM or no main");
    }
    const std::uint32_t address = counter->address;
    cpu.onFirstArrival(main->address, [this, address, ms] { memory.setSramWord(address, ms); });
  }

 private:
  Machine(const sim::TargetOptions& options, Program& program, board::Board& theBoard, soc::Ps poweredAt)
      : image(program.image),
        lines(program.lines),
        board(theBoard),
        chip(image::startedAt(clock, poweredAt), memory, diagnostics, options.lseFault),
        wiring(chip, board, clock),
        cpu(clock, chip, memory, image.symbols(), diagnostics) {}
};

// What an image target keeps for going back: the snapshots and events, and
// where the machine stands among them.
struct ImageTarget::History {
  // Snapshots are taken at least this far apart in virtual time.
  static constexpr soc::Ps kInterval = 100 * soc::kPsPerMs;

  explicit History(std::size_t budgetBytes) : store(budgetBytes) {}

  MachineHistory store;
  // While the machine is behind its furthest place: the next event to
  // reach (store.size() at the furthest place).
  std::size_t next = 0;
  Place last;           // where the machine stopped last
  PersonInputs inputs;  // what the board had at the start of the last run
  soc::Ps nextSnapshotAt = 0;
  // After the run went another way, recorders hear nothing before this
  // time: they have heard it already.
  soc::Ps muteUntil = 0;
  bool edited = false;        // a debugger changed the machine since the last run
  bool flashWritten = false;  // ... its flash too
  // The last place before a position limit where a debugger may stop.
  std::uint64_t lastStopPlace = Cpu::kNoPosition;

  bool inPast() const { return next < store.size(); }
};

}  // namespace emu
