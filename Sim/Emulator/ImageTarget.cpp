#include "ImageTarget.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "Cpu.h"
#include "ElfImage.h"
#include "ImageStatistics.h"
#include "MemoryImage.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"

namespace sim {
namespace {

constexpr std::uint32_t kResetHz = emu::Rcc::kHsiHz;  // the core starts on the HSI
constexpr int kServiceTickException = emu::ExceptionController::irqException(26);  // TIM1_TRG_COM_TIM11

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

struct ImageTarget::Machine {
  emu::ElfImage image;
  board::Board board;
  emu::MemoryImage memory;
  emu::VirtualClock clock{kResetHz};
  emu::Diagnostics diagnostics;
  emu::Stm32f411 chip;
  emu::ImageStatistics statistics{kServiceTickException};
  emu::Cpu cpu;

  Machine(const TargetOptions& options, const std::string& path)
      : image(emu::ElfImage::load(path)),
        chip(clock, board, memory, diagnostics, options.lseFault),
        cpu(clock, chip, memory, image.symbols(), diagnostics) {
    memory.program(image.flash());
    cpu.setObserver(&statistics);
    cpu.reset(image.initialStackPointer(), image.resetHandler());
    if (options.tickStartMs != 0) startTickAt(options.tickStartMs);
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
};

ImageTarget::ImageTarget(const TargetOptions& options, const std::string& elfPath)
    : machine_(std::make_unique<Machine>(options, elfPath)) {}

ImageTarget::~ImageTarget() = default;

board::Board& ImageTarget::board() {
  return machine_->board;
}
const board::Board& ImageTarget::board() const {
  return machine_->board;
}
TimeUs ImageTarget::now() const {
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

void ImageTarget::runUntil(TimeUs time) {
  if (time <= now()) return;
  const auto start = std::chrono::steady_clock::now();
  // The person may have pressed keys since the last run.
  machine_->chip.inputsChanged();
  machine_->cpu.runUntil(time * emu::kPsPerUs);
  machine_->statistics.addWallTime(std::chrono::steady_clock::now() - start);
}

ServiceTickFigures ImageTarget::serviceTick() const {
  const emu::TickCost cost = machine_->statistics.tickCost();
  return ServiceTickFigures{cost.ticks, cost.min, cost.median, cost.max, machine_->clock.cpuHz()};
}

double ImageTarget::speed() const {
  const double wall = machine_->statistics.wallSeconds();
  return wall > 0 ? static_cast<double>(machine_->clock.now()) / 1e12 / wall : 0.0;
}

std::optional<std::uint32_t> ImageTarget::readWord(std::uint32_t address) const {
  return machine_->memory.read32(address);
}

std::optional<std::uint32_t> ImageTarget::symbolAddress(std::string_view name) const {
  return machine_->image.symbols().address(name);
}

std::string ImageTarget::statisticsReport() const {
  const Machine& m = *machine_;
  const double simulated = static_cast<double>(m.clock.now()) / 1e12;
  std::ostringstream out;
  out << "Image statistics: " << m.image.path() << ", " << fixed(simulated, 3) << " s simulated\n";

  const std::uint32_t vector = m.chip.systemControl().vectorTable() + 4U * kServiceTickException;
  const auto handler = m.memory.read32(vector);
  out << "  service tick (" << emu::ExceptionController::name(kServiceTickException) << ", handler "
      << (handler ? m.image.symbols().describe(*handler & ~1U) : std::string("missing")) << ")\n";
  const ServiceTickFigures tick = serviceTick();
  if (tick.ticks == 0) {
    out << "    no tick has run\n";
  } else {
    const double budget = tick.cpuHz / 1000.0;  // cycles in 1 ms
    auto share = [budget](std::uint64_t cycles) {
      return fixed(100.0 * static_cast<double>(cycles) / budget, 2) + " %";
    };
    out << "    " << tick.ticks << " ticks, cycles per tick (instructions counted as cycles): min "
        << tick.minCycles << ", median " << tick.medianCycles << ", max " << tick.maxCycles << "\n";
    out << "    share of the 1 ms budget at " << fixed(tick.cpuHz / 1e6, 0) << " MHz: min "
        << share(tick.minCycles) << ", median " << share(tick.medianCycles) << ", max "
        << share(tick.maxCycles) << "\n";
  }
  out << "  exceptions taken:";
  bool any = false;
  for (int exception = 1; exception < emu::ExceptionController::kExceptionCount; ++exception) {
    if (const std::uint64_t count = m.statistics.taken(exception)) {
      out << (any ? ", " : " ") << emu::ExceptionController::name(exception) << " " << count;
      any = true;
    }
  }
  out << (any ? "\n" : " none\n");
  const double idle =
      m.clock.now() == 0 ? 0.0 : static_cast<double>(m.clock.idle()) / static_cast<double>(m.clock.now());
  out << "  processor: " << fixed(static_cast<double>(m.clock.instructions()) / 1e6, 2)
      << " M instructions; asleep or idle " << fixed(100.0 * idle, 1) << " % of the time\n";
  out << "  emulation: " << fixed(m.statistics.wallSeconds(), 3) << " s of wall time, " << fixed(speed(), 1)
      << " simulated seconds per wall second\n";
  if (!m.chip.usart2().transmitted().empty()) {
    out << "  USART2 sent " << m.chip.usart2().transmitted().size() << " bytes\n";
  }
  for (const std::string& note : m.diagnostics.notes()) out << "  note: " << note << "\n";
  return out.str();
}

std::unique_ptr<Target> makeImageTarget(const TargetOptions& options, const std::string& elfPath) {
  return std::make_unique<ImageTarget>(options, elfPath);
}

std::string imageStatisticsReport(const Target& target) {
  const auto* image = dynamic_cast<const ImageTarget*>(&target);
  return image ? image->statisticsReport() : std::string();
}

}  // namespace sim
