/*
 * Runs a firmware image on an emulated board, both as a simulation target that advances to a given
 * virtual time and as a machine that a debugger reads, edits and steps. The state of the run lives
 * in machine_, which reset() replaces as a whole while program_ and board_ stay. Runs for a
 * debugger take the same path as plain ones: debugRun() asks for a step if wanted, calls
 * runUntil() and then translates the processor's stop. Register writes, memory writes and flash
 * erases call debuggerEdited() before they change anything, so that the history knows the machine
 * was altered from outside.
 */
#include "ImageTarget.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "ImageMachine.h"
#include "KnobPositions.h"

namespace emu {
namespace {

using image::kServiceTickException;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

// The machine keeps references into the program and to the board, so both must exist before it is
// built and must outlive it.
ImageTarget::ImageTarget(const sim::TargetOptions& options, const std::string& elfPath)
    : options_(options),
      path_(elfPath),
      program_(std::make_unique<Program>(elfPath)),
      board_(std::make_unique<board::Board>(sim::kKnobsAtPowerUp)),
      machine_(std::make_unique<Machine>(options, *program_, *board_)) {
  startHistory();
}

// Defined here, where Program and Machine are complete types, because unique_ptr needs that to
// delete them.
ImageTarget::~ImageTarget() = default;

board::Board& ImageTarget::board() {
  return machine_->board;
}
const board::Board& ImageTarget::board() const {
  return machine_->board;
}
const soc::ExceptionTrace* ImageTarget::exceptionTrace() const {
  return machine_->chip.exceptions().trace();
}
sim::TimeUs ImageTarget::now() const {
  return machine_->clock.nowUs();
}
bool ImageTarget::halted() const {
  return machine_->cpu.halted();
}
std::string ImageTarget::haltReason() const {
  return machine_->cpu.haltReason();
}
const std::vector<std::string>& ImageTarget::notes() const {
  return machine_->diagnostics.notes();
}

void ImageTarget::runUntil(sim::TimeUs time) {
  // A time already reached does nothing, so it neither begins a run nor adds to the measured
  // times.
  if (time <= now()) return;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t processorStart = std::clock();
  beginRun();
  // Targets are given in microseconds while the clock counts picoseconds: 1000 us becomes
  // 1,000,000,000 ps. No position limit is set, so time is the limit given here.
  advance(time * soc::kPsPerUs, Cpu::kNoPosition);
  machine_->wall += std::chrono::steady_clock::now() - start;
  // Processor time is kept beside wall time because the two part when the host is busy with other
  // work. Both add up over successive runs of the same machine.
  machine_->processorSeconds += static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
}

ServiceTickFigures ImageTarget::serviceTick() const {
  ServiceTickFigures figures;
  figures.cpuHz = machine_->clock.cpuHz();
  // Without statistics the clock rate alone is filled in; the tick figures keep their defaults.
  if (!machine_->statistics) return figures;
  const emu::TickCost cost = machine_->statistics->tickCost();
  figures.ticks = cost.ticks;
  figures.minInstructions = cost.instructions.min;
  figures.medianInstructions = cost.instructions.median;
  figures.maxInstructions = cost.instructions.max;
  figures.minCycles = cost.cycles.min;
  figures.medianCycles = cost.cycles.median;
  figures.maxCycles = cost.cycles.max;
  return figures;
}

double ImageTarget::speed() const {
  const double wall = std::chrono::duration<double>(machine_->wall).count();
  // The clock counts picoseconds, hence 1e12 to a second: 2e12 ps in 0.5 s of wall time gives 4.0.
  // The test avoids dividing by zero before anything has run.
  return wall > 0 ? static_cast<double>(machine_->clock.now()) / 1e12 / wall : 0.0;
}

std::optional<std::uint32_t> ImageTarget::readWord(std::uint32_t address) const {
  return machine_->memory.read32(address);
}

std::optional<std::uint32_t> ImageTarget::symbolAddress(std::string_view name) const {
  return machine_->image.symbols().address(name);
}

// The three figures first, one line each; the details follow, indented.
std::string ImageTarget::statisticsReport() const {
  const Machine& m = *machine_;
  std::ostringstream out;
  const ServiceTickFigures tick = serviceTick();
  // At 100 MHz this is 100,000 cycles, so a median of 2,500 cycles is reported as 2.50 %.
  const double budget = tick.cpuHz / 1000.0;  // cycles in 1 ms
  out << "service tick: instructions min " << tick.minInstructions << " median " << tick.medianInstructions
      << " max " << tick.maxInstructions << "\n";
  out << "service tick: cycles min " << tick.minCycles << " median " << tick.medianCycles << " max "
      << tick.maxCycles << " (" << fixed(100.0 * static_cast<double>(tick.medianCycles) / budget, 2)
      << " % of the 1 ms budget)\n";
  out << fixed(speed(), 1) << " simulated seconds per wall second\n";

  const double simulated = static_cast<double>(m.clock.now()) / 1e12;
  out << "  image " << m.image.path() << ", " << fixed(simulated, 3) << " s simulated, "
      << fixed(std::chrono::duration<double>(m.wall).count(), 3) << " s of wall time, "
      << fixed(m.processorSeconds, 3) << " s of processor time ("
      << fixed(m.processorSeconds > 0 ? simulated / m.processorSeconds : 0.0, 1)
      << " simulated seconds per processor second)\n";
  // Each vector is a 4-byte word indexed by exception number. Interrupt 26 is exception 42, so its
  // handler's address lies 168 bytes into the table, wherever the program has moved the table to.
  const std::uint32_t vector = m.chip.systemControl().vectorTable() + 4U * kServiceTickException;
  const auto handler = m.memory.read32(vector);
  // Bit 0 of a vector marks Thumb code and is not part of the address, so it is cleared before the
  // symbol lookup.
  out << "  service tick: " << soc::ExceptionController::name(kServiceTickException) << ", handler "
      << (handler ? m.image.symbols().describe(*handler & ~1U) : std::string("missing")) << ", " << tick.ticks
      << " ticks at " << fixed(tick.cpuHz / 1e6, 0) << " MHz\n";
  if (m.statistics) {
    out << "  exceptions taken:";
    bool any = false;
    // Counting starts at 1 because number 0 is no exception: that slot of the vector table holds
    // the initial stack pointer.
    for (int exception = 1; exception < soc::ExceptionController::kExceptionCount; ++exception) {
      if (const std::uint64_t count = m.statistics->taken(exception)) {
        out << (any ? ", " : " ") << soc::ExceptionController::name(exception) << " " << count;
        any = true;
      }
    }
    out << (any ? "\n" : " none\n");
  }
  // The share of virtual time spent idle, taken as 0 while the clock still stands at 0.
  const double idle =
      m.clock.now() == 0 ? 0.0 : static_cast<double>(m.clock.idle()) / static_cast<double>(m.clock.now());
  out << "  processor: " << fixed(static_cast<double>(m.clock.instructions()) / 1e6, 2) << " M instructions, "
      << fixed(static_cast<double>(m.clock.cycles()) / 1e6, 2) << " M cycles; asleep or idle "
      << fixed(100.0 * idle, 1) << " % of the time\n";
  if (!m.chip.usart2().transmitted().empty()) {
    out << "  USART2 sent " << m.chip.usart2().transmitted().size() << " bytes\n";
  }
  if (const auto history = historyFigures()) {
    out << "  history: " << history->snapshots << " snapshots, "
        << fixed(static_cast<double>(history->bytes) / 1048576.0, 2) << " MiB of "
        << options_.historyBytes / 1048576 << " MiB, the latest "
        << fixed(static_cast<double>(history->latestSnapshotBytes) / 1024.0, 1) << " KiB; it reaches back to "
        << fixed(static_cast<double>(history->startUs) / 1e6, 3) << " s\n";
  }
  for (const std::string& note : m.diagnostics.notes()) out << "  note: " << note << "\n";
  return out.str();
}

// ---- A debugger's view

namespace {

// Maps a debugger's register to Unicorn's number for it, or -1 if there is none. The sums rely on
// Unicorn numbering R0 to R12 and D0 to D15 consecutively; SP, LR and PC have kinds of their own,
// so General ends at 12.
int unicornRegister(gdb::CoreRegister reg) {
  using Kind = gdb::CoreRegister::Kind;
  switch (reg.kind) {
    case Kind::General:
      return reg.index >= 0 && reg.index <= 12 ? UC_ARM_REG_R0 + reg.index : -1;
    case Kind::Double:
      return reg.index >= 0 && reg.index < 16 ? UC_ARM_REG_D0 + reg.index : -1;
    case Kind::Sp:
      return UC_ARM_REG_SP;
    case Kind::Lr:
      return UC_ARM_REG_LR;
    case Kind::Pc:
      return UC_ARM_REG_PC;
    case Kind::Xpsr:
      return UC_ARM_REG_XPSR;
    case Kind::Msp:
      return UC_ARM_REG_MSP;
    case Kind::Psp:
      return UC_ARM_REG_PSP;
    case Kind::Primask:
      return UC_ARM_REG_PRIMASK;
    case Kind::Basepri:
      return UC_ARM_REG_BASEPRI;
    case Kind::Faultmask:
      return UC_ARM_REG_FAULTMASK;
    case Kind::Control:
      return UC_ARM_REG_CONTROL;
    case Kind::Fpscr:
      return UC_ARM_REG_FPSCR;
  }
  return -1;
}

// The host buffer behind the flash (or its alias) or the SRAM that holds
// the whole range, if one does.
std::uint8_t* memoryAt(emu::MemoryImage& memory, std::uint32_t address, std::size_t length) {
  if (soc::kSram.contains(address, length)) return memory.sram() + (address - soc::kSram.base);
  if (soc::kFlash.contains(address, length)) return memory.flash() + (address - soc::kFlash.base);
  // The alias shows the same flash, so both address ranges lead to the same bytes and a write
  // through one is seen through the other.
  if (soc::kFlashAlias.contains(address, length)) return memory.flash() + (address - soc::kFlashAlias.base);
  return nullptr;
}

// These ranges have no host buffer to copy from or to; callers reach them through the processor's
// debug bus instead.
bool isRegisterBlock(std::uint32_t address, std::size_t length) {
  return soc::kPeripherals.contains(address, length) || soc::kPrivatePeripherals.contains(address, length);
}

// Register accesses in the widest aligned units the range allows.
unsigned unitAt(std::uint32_t address, std::size_t left) {
  // Seven bytes from an address ending in 2 go as 2, 4 and 1: a halfword up to the word boundary,
  // a word, then the last byte.
  if (address % 4 == 0 && left >= 4) return 4;
  if (address % 2 == 0 && left >= 2) return 2;
  return 1;
}

}  // namespace

std::optional<std::uint64_t> ImageTarget::readRegister(gdb::CoreRegister reg) {
  const int id = unicornRegister(reg);
  if (id < 0) return std::nullopt;
  // Taken from the same accessor as in location(), so that the register and the reported place
  // agree.
  if (reg.kind == gdb::CoreRegister::Kind::Pc) return machine_->cpu.programCounter();
  return machine_->cpu.debugRegister(id);
}

bool ImageTarget::writeRegister(gdb::CoreRegister reg, std::uint64_t value) {
  const int id = unicornRegister(reg);
  if (id < 0) return false;
  // Called after the register is known to exist, so a refused write does not count as an edit. The
  // argument is false because a core register is not flash.
  debuggerEdited(false);
  machine_->cpu.setDebugRegister(id, value);
  return true;
}

// Flash and SRAM are copied directly, while registers are read unit by unit over the bus. If a
// unit fails, the earlier ones are already in data, so the buffer counts only when the result is
// true.
bool ImageTarget::readMemory(std::uint32_t address, std::uint8_t* data, std::size_t length) {
  if (const std::uint8_t* bytes = memoryAt(machine_->memory, address, length)) {
    std::memcpy(data, bytes, length);
    return true;
  }
  if (!isRegisterBlock(address, length)) return false;
  for (std::size_t done = 0; done < length;) {
    const unsigned unit = unitAt(address + static_cast<std::uint32_t>(done), length - done);
    const auto value = machine_->cpu.debugBusRead(address + static_cast<std::uint32_t>(done), unit);
    if (!value) return false;
    // Lowest byte first, as the target stores words: 0x11223344 comes out as 44 33 22 11.
    for (unsigned i = 0; i < unit; ++i) data[done + i] = static_cast<std::uint8_t>(*value >> (8 * i));
    done += unit;
  }
  return true;
}

bool ImageTarget::writeMemory(std::uint32_t address, const std::uint8_t* data, std::size_t length) {
  // Everything not wholly inside SRAM is announced as a possible flash change, register blocks
  // included.
  debuggerEdited(!soc::kSram.contains(address, length));
  if (std::uint8_t* bytes = memoryAt(machine_->memory, address, length)) {
    std::memcpy(bytes, data, length);
    // Written code runs as written: the debugger loads or patches flash.
    machine_->cpu.codeChanged(address, static_cast<std::uint32_t>(length));
    return true;
  }
  if (!isRegisterBlock(address, length)) return false;
  for (std::size_t done = 0; done < length;) {
    const unsigned unit = unitAt(address + static_cast<std::uint32_t>(done), length - done);
    std::uint32_t value = 0;
    // The reverse of readMemory(): the bytes 44 33 22 11 make the word 0x11223344.
    for (unsigned i = 0; i < unit; ++i) value |= std::uint32_t{data[done + i]} << (8 * i);
    // Units written before a failing one stay written; nothing is rolled back.
    if (!machine_->cpu.debugBusWrite(address + static_cast<std::uint32_t>(done), unit, value)) return false;
    done += unit;
  }
  return true;
}

bool ImageTarget::eraseFlash(std::uint32_t address, std::uint32_t length) {
  // Erasing nothing succeeds at any address and does not count as an edit.
  if (length == 0) return true;
  std::uint8_t* bytes = nullptr;
  if (soc::kFlash.contains(address, length)) bytes = machine_->memory.flash() + (address - soc::kFlash.base);
  if (soc::kFlashAlias.contains(address, length))
    bytes = machine_->memory.flash() + (address - soc::kFlashAlias.base);
  if (bytes == nullptr) return false;
  debuggerEdited(true);
  // Erased flash reads as all ones. Exactly the given range is filled, with no rounding to
  // sectors.
  std::memset(bytes, 0xFF, length);
  machine_->cpu.codeChanged(address, length);
  return true;
}

// Code can be fetched from flash, its alias or SRAM; other addresses are refused, for removing as
// well as for setting.
bool ImageTarget::setBreakpoint(std::uint32_t address, bool on) {
  if (!soc::kFlash.contains(address) && !soc::kFlashAlias.contains(address) && !soc::kSram.contains(address))
    return false;
  machine_->cpu.setBreakpoint(address, on);
  return true;
}

// The whole range must lie within one memory or one register block, so a range that runs past an
// end is refused, as is an empty one.
bool ImageTarget::setWatchpoint(std::uint32_t address, std::uint32_t length, gdb::WatchKind kind, bool on) {
  if (length == 0 ||
      (memoryAt(machine_->memory, address, length) == nullptr && !isRegisterBlock(address, length)))
    return false;
  machine_->cpu.setWatchpoint(address, length, kind, on);
  return true;
}

void ImageTarget::clearBreakpointsAndWatchpoints() {
  machine_->cpu.clearDebugPoints();
}

std::optional<gdb::Stop> ImageTarget::debugRun(gdb::TimeUs until, bool step) {
  // The request has to precede the run, which is what carries it out.
  if (step) machine_->cpu.requestStep();
  runUntil(until);
  using CpuStop = emu::Cpu::DebugStop;
  switch (machine_->cpu.debugStop()) {
    case CpuStop::Breakpoint:
      // Only a watchpoint has an address and an access kind to report; here and for a step those
      // two fields are mere fillers.
      return gdb::Stop{gdb::Stop::Reason::Breakpoint, 0, gdb::WatchKind::Write};
    case CpuStop::Step:
      return gdb::Stop{gdb::Stop::Reason::Step, 0, gdb::WatchKind::Write};
    case CpuStop::Watchpoint: {
      const emu::Cpu::WatchHit& hit = machine_->cpu.watchHit();
      return gdb::Stop{gdb::Stop::Reason::Watchpoint, hit.address, hit.kind};
    }
    case CpuStop::None:
    case CpuStop::Position:
      break;
  }
  // No debug stop means the run ended for another reason, such as reaching its time; now() and
  // halted() tell the caller more.
  return std::nullopt;
}

void ImageTarget::kill(const std::string& reason) {
  machine_->cpu.stop(reason);
}

void ImageTarget::reset() {
  // Handed to the new machine as its starting time, so virtual time goes on: after a reset at 5 s
  // the new clock starts at 5 s.
  const soc::Ps now = machine_->clock.now();
  // The chip lets go of every pin as the power goes; the board stays.
  machine_->wiring.releaseAll();
  // The new machine is built before the old one goes, so that a reset never
  // leaves the target without one; a tracer's run ends first.
  if (machine_->tracer != nullptr) {
    machine_->tracer->endRun(machine_->clock.cycles());
    // Cleared so that the old machine's destructor does not end a run again, which would hit the
    // one the new machine has by then begun on the same tracer.
    machine_->tracer = nullptr;
  }
  // The constructor copies the flash, so the old machine's buffer need only last until this call
  // returns.
  auto next = std::make_unique<Machine>(options_, *program_, *board_, now, machine_->memory.flash());
  machine_ = std::move(next);
  // The history begins again at the new power-on.
  startHistory();
}

std::string ImageTarget::location() {
  const std::uint32_t pc = machine_->cpu.programCounter();
  const auto line = machine_->lines.at(pc);
  return machine_->image.symbols().functionName(pc) + (line ? " (" + *line + ")" : std::string());
}

std::string ImageTarget::timeText() const {
  const soc::VirtualClock& clock = machine_->clock;
  // Picoseconds over 1000 are nanoseconds, with any remainder dropped.
  return "virtual time " + std::to_string(clock.now() / 1000) + " ns (" + std::to_string(clock.nowUs()) +
         " us), " + std::to_string(machine_->cpu.instructionsRun()) + " instructions";
}

std::unique_ptr<sim::Target> makeImageTarget(const sim::TargetOptions& options, const std::string& elfPath) {
  return std::make_unique<ImageTarget>(options, elfPath);
}

std::string imageStatisticsReport(const sim::Target& target) {
  // A target of another kind yields a null pointer here and so an empty report, not an error.
  const auto* image = dynamic_cast<const ImageTarget*>(&target);
  return image ? image->statisticsReport() : std::string();
}

}  // namespace emu
