#include "Cpu.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "ThumbCode.h"

namespace emu {
namespace {

// Unicorn's codes for the processor exceptions it reports (QEMU's EXCP_*).
constexpr std::uint32_t kUndefined = 1;
constexpr std::uint32_t kSupervisorCall = 2;
constexpr std::uint32_t kPrefetchAbort = 3;
constexpr std::uint32_t kDataAbort = 4;
constexpr std::uint32_t kBreakpoint = 7;
constexpr std::uint32_t kExceptionExit = 8;
constexpr std::uint32_t kNoCoprocessor = 17;
constexpr std::uint32_t kInvalidState = 18;

constexpr std::uint32_t kControlSpsel = 1U << 1;
constexpr std::uint32_t kControlFpca = 1U << 2;
constexpr std::uint32_t kFrameAligned = 1U << 9;  // xPSR bit 9 in a stacked frame
constexpr std::uint32_t kItState = 0x0600FC00U;   // EPSR.IT, xPSR bits 26:25 and 15:10
constexpr std::uint32_t kBasicFrame = 0x20;
constexpr std::uint32_t kFpFrame = 0x68;
// EXC_RETURN (PM0214 2.3.7): bit 4 clear with an FP frame, bit 3 set for
// thread mode, bit 2 set for the process stack.
constexpr std::uint32_t kReturnToHandler = 0xFFFFFFF1U;
constexpr std::uint32_t kReturnToThread = 0xFFFFFFF9U;
constexpr std::uint32_t kReturnNoFp = 1U << 4;

void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK)
    throw std::runtime_error(std::string("chip emulator: ") + what + ": " + uc_strerror(error));
}

std::string sizeText(unsigned size) {
  return std::to_string(size) + "-byte ";
}

// Reads the registers named in `ids` into `values`, in one call.
template <std::size_t N>
void readRegisters(uc_engine* uc, const std::array<int, N>& ids, std::array<std::uint32_t, N>& values) {
  void* pointers[N];
  for (std::size_t i = 0; i < N; ++i) pointers[i] = &values[i];
  uc_reg_read_batch(uc, const_cast<int*>(ids.data()), pointers, static_cast<int>(N));
}

// Marks a peripheral access as being served while it lives.
class Serving {
 public:
  explicit Serving(bool& flag) : flag_(flag) { flag_ = true; }
  ~Serving() { flag_ = false; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  bool& flag_;
};

// The FP context of an exception frame, S0-S15 and FPSCR, moved as D0-D7
// (S2n is the low half of Dn) and FPSCR: half as many registers through
// Unicorn's API.
constexpr std::array<int, 9> kFpFrameRegisters = {UC_ARM_REG_D0, UC_ARM_REG_D1, UC_ARM_REG_D2,
                                                  UC_ARM_REG_D3, UC_ARM_REG_D4, UC_ARM_REG_D5,
                                                  UC_ARM_REG_D6, UC_ARM_REG_D7, UC_ARM_REG_FPSCR};
constexpr std::uint32_t kFpContext = 0x20;  // where S0 lies in the frame; FPSCR follows S15

// Copies the FP context into the frame at `frame`.
void saveFpContext(uc_engine* uc, MemoryImage& memory, std::uint32_t frame) {
  std::array<std::uint64_t, kFpFrameRegisters.size()> values{};
  void* pointers[kFpFrameRegisters.size()];
  for (std::size_t i = 0; i < values.size(); ++i) pointers[i] = &values[i];
  uc_reg_read_batch(uc, const_cast<int*>(kFpFrameRegisters.data()), pointers,
                    static_cast<int>(kFpFrameRegisters.size()));
  for (std::uint32_t i = 0; i < 8; ++i) {
    memory.setSramWord(frame + kFpContext + 8 * i, static_cast<std::uint32_t>(values[i]));
    memory.setSramWord(frame + kFpContext + 8 * i + 4, static_cast<std::uint32_t>(values[i] >> 32));
  }
  memory.setSramWord(frame + kFpContext + 0x40, static_cast<std::uint32_t>(values[8]));
}

// Loads the FP context from the frame at `frame`.
void restoreFpContext(uc_engine* uc, const MemoryImage& memory, std::uint32_t frame) {
  std::array<std::uint64_t, kFpFrameRegisters.size()> values{};
  void* pointers[kFpFrameRegisters.size()];
  for (std::uint32_t i = 0; i < 8; ++i) {
    values[i] = memory.sramWord(frame + kFpContext + 8 * i) |
                std::uint64_t{memory.sramWord(frame + kFpContext + 8 * i + 4)} << 32;
  }
  const std::uint32_t fpscr = memory.sramWord(frame + kFpContext + 0x40);
  for (std::size_t i = 0; i < 8; ++i) pointers[i] = &values[i];
  pointers[8] = const_cast<std::uint32_t*>(&fpscr);
  uc_reg_write_batch(uc, const_cast<int*>(kFpFrameRegisters.data()), pointers,
                     static_cast<int>(kFpFrameRegisters.size()));
}

}  // namespace

// Register writes gathered for one call to Unicorn, made in their order:
// each call costs about as much as the writes it carries.
class RegisterWrites {
 public:
  void add(int id, std::uint32_t value) {
    ids_[count_] = id;
    values_[count_] = value;
    ++count_;
  }
  void writeTo(uc_engine* uc) {
    void* pointers[kMax];
    for (int i = 0; i < count_; ++i) pointers[i] = &values_[i];
    uc_reg_write_batch(uc, ids_.data(), pointers, count_);
    count_ = 0;
  }

 private:
  static constexpr int kMax = 32;
  std::array<int, kMax> ids_{};
  std::array<std::uint32_t, kMax> values_{};
  int count_ = 0;
};

Cpu::Cpu(soc::VirtualClock& clock, soc::Stm32f411& chip, MemoryImage& memory, const SymbolTable& symbols,
         soc::Diagnostics& diagnostics)
    : clock_(clock),
      chip_(chip),
      exceptions_(chip.exceptions()),
      memory_(memory),
      symbols_(symbols),
      diagnostics_(diagnostics),
      loops_(memory),
      cycles_(memory),
      finder_(memory) {
  check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "cannot create the processor");
  try {
    // UC_MODE_MCLASS would give a Cortex-M33 whatever the model says.
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4), "no Cortex-M4 model");
    // No address ends a run by itself; the hooks decide.
    check(uc_ctl_exits_enable(uc_), "cannot switch off the exit address");
    check(
        uc_mem_map_ptr(uc_, soc::kFlash.base, soc::kFlash.size, UC_PROT_READ | UC_PROT_EXEC, memory.flash()),
        "flash");
    check(uc_mem_map_ptr(uc_, soc::kFlashAlias.base, soc::kFlashAlias.size, UC_PROT_READ | UC_PROT_EXEC,
                         memory.flash()),
          "flash alias");
    check(uc_mem_map_ptr(uc_, soc::kSram.base, soc::kSram.size, UC_PROT_ALL, memory.sram()), "SRAM");
    check(uc_mmio_map(uc_, soc::kPeripherals.base, soc::kPeripherals.size, &Cpu::peripheralRead, this,
                      &Cpu::peripheralWrite, this),
          "peripherals");
    check(uc_mmio_map(uc_, soc::kPrivatePeripherals.base, soc::kPrivatePeripherals.size, &Cpu::privateRead,
                      this, &Cpu::privateWrite, this),
          "private peripheral bus");
    uc_hook hook;
    check(uc_hook_add(uc_, &blockHook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::blockHook), this, 1, 0),
          "block hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::interruptHook), this, 1, 0),
          "interrupt hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Cpu::invalidMemoryHook), this,
                      1, 0),
          "memory hook");
    check(uc_context_alloc(uc_, &context_), "no room for the processor's context");
  } catch (...) {
    uc_close(uc_);
    throw;
  }
  diagnostics_.setContext([this] {
    return "at " + std::to_string(clock_.nowUs()) + " us, by the instruction at " +
           instructionText(contextInstruction());
  });
  subscribeToTiming();
}

Cpu::~Cpu() {
  diagnostics_.setContext({});
  uc_context_free(context_);
  uc_close(uc_);
}

void Cpu::reset(std::uint32_t stackPointer, std::uint32_t resetHandler) {
  masksKnown_ = false;
  setReg(UC_ARM_REG_MSP, stackPointer);
  setReg(UC_ARM_REG_SP, stackPointer);
  setReg(UC_ARM_REG_LR, 0xFFFFFFFFU);
  setReg(UC_ARM_REG_XPSR, 0x01000000U);  // Thumb state
  thumbCleared_ = false;
  passBreakpoint_ = false;
  resume_ = resetHandler & ~1U;
  pc_ = resume_;
  finder_.enterBlock(resume_, 0);
}

void Cpu::onFirstArrival(std::uint32_t address, std::function<void()> action) {
  arrivalAddress_ = address & ~1U;
  arrivalAction_ = std::move(action);
}

std::uint32_t Cpu::reg(int id) {
  std::uint32_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void Cpu::setReg(int id, std::uint32_t value) {
  uc_reg_write(uc_, id, &value);
}

// ---- Running

void Cpu::runUntil(soc::Ps time) {
  target_ = time;
  beginDebugRun();
  if (thumbCleared_ && !halted_) {
    halt("invalid state: the instruction at " + instructionText(resume_) +
         " would run with the Thumb bit of xPSR clear (the chip raises a UsageFault, INVSTATE)");
  }
  while (!halted_ && clock_.now() < time && debugStop_ == DebugStop::None) {
    try {
      if (sleeping_) {
        sleep(time);
      } else {
        runSlice();
      }
      if (debugStop_ == DebugStop::Position && instructionHook_ == 0 && position() < positionLimit_) {
        // The block that reaches the limit: run instruction by instruction.
        debugStop_ = DebugStop::None;
        debugging_ = true;
        followInstructions(true);
        firstInstruction_ = true;
        expectedNext_ = resume_;
        itLeft_ = 0;
      }
    } catch (const std::exception& error) {
      // A peripheral's own action went wrong (a DMA transfer from an
      // unmodelled register, say): the run stops with its reason.
      halt(error.what());
    }
  }
  endDebugRun();
  // A run that ended by its time has left the place a debugger stopped at.
  if (debugStop_ == DebugStop::None) passBreakpoint_ = false;
  // A halted processor lets time pass; what the peripherals were doing (a
  // tone) goes on as it was.
  if (halted_) clock_.skipTo(time);
}

void Cpu::updateDeadline() {
  nextEvent_ = chip_.nextEvent();
  deadline_ = clock_.cyclesAt(std::min(nextEvent_, target_));
}

void Cpu::runSlice() {
  if (woken_) {
    woken_ = false;
    if (enterOnWaking() && halted_) return;
  }
  catchUp();
  updateDeadline();
  stopRequested_ = false;
  // The loop finder follows the run across its stops; it starts again after
  // a sleep or a debugger's change.
  if (loopsStale_) loops_.reset();
  loopsStale_ = false;
  if (instructionHook_ == 0) hooklessCode_ = true;
  if (translationsStale_) uc_ctl_flush_tb(uc_);
  translationsStale_ = false;
  const uc_err error = uc_emu_start(uc_, resume_ | 1U, 0, 0, 0);
  if (halted_ || stopRequested_ || debugStop_ != DebugStop::None) return;
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  resume_ = pc;
  if (error != UC_ERR_OK) {
    if (!memoryFault_.empty()) {
      halt(memoryFault_);
    } else if (error == UC_ERR_INSN_INVALID) {
      const auto code = memory_.read16(pc);
      halt("undefined instruction" + (code ? " " + soc::hex32(*code).substr(6) : std::string()) + " at " +
           instructionText(pc) + " (the chip raises a UsageFault)");
    } else {
      halt(std::string("processor fault at ") + instructionText(faultInstruction()) + ": " +
           uc_strerror(error));
    }
    return;
  }
  // Unicorn returns by itself after WFI and WFE: the core sleeps.
  const auto before = memory_.read16(pc - 2);
  const auto wideFirst = memory_.read16(pc - 4);
  if ((before && thumb::isSleep16(*before)) ||
      (wideFirst && before && thumb::isSleep32(*wideFirst, *before))) {
    sleeping_ = true;
    loops_.reset();
    return;
  }
  halt("the processor stopped unexpectedly at " + instructionText(pc));
}

void Cpu::sleep(soc::Ps target) {
  // WFI ends with an exception that could preempt were PRIMASK clear.
  if (takeableException(true)) {
    sleeping_ = false;
    woken_ = true;
    return;
  }
  const soc::Ps next = chip_.nextEvent();
  if (next >= target) {
    clock_.skipTo(target);
    return;
  }
  clock_.skipTo(next);
  chip_.advanceTo(clock_.now());
}

bool Cpu::enterOnWaking() {
  // What the block hook would do at the first block after the sleep, when
  // it takes an exception there: taken before the run starts, the
  // processor starts at the handler and Unicorn runs no block to abandon.
  // A debugger's instruction hook sees that block: left to the hook.
  const std::uint32_t address = resume_;
  if (instructionHook_ != 0 || halted_ || address == arrivalAddress_) return false;
  catchUp();
  updateDeadline();
  if (clock_.cycles() < deadline_ && !exceptions_.attention()) return false;
  const auto exception = takeableException(false);
  if (!exception) return false;
  finder_.enterBlock(address, 0);
  vectoredTo_ = 0xFFFFFFFFU;
  if (tracer_ != nullptr) tracer_->onBoundary(clock_.cycles());
  enterException(*exception, address);
  if (!halted_) resume_ = vectoredTo_;
  return true;
}

void Cpu::catchUp() {
  const soc::Ps now = clock_.now();
  if (now >= nextEvent_) {
    chip_.advanceTo(now);
    nextEvent_ = chip_.nextEvent();
  }
}

// ---- Hooks: C callbacks; nothing may leave them as a C++ exception.

void Cpu::blockHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  try {
    cpu->onBlock(static_cast<std::uint32_t>(address), size);
  } catch (const std::exception& error) {
    cpu->halt(error.what());
  }
}

void Cpu::codeHook(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  cpu->pc_ = static_cast<std::uint32_t>(address);
  if (cpu->debugging_) cpu->debugStopBefore(cpu->pc_);
}

void Cpu::interruptHook(uc_engine*, std::uint32_t number, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  try {
    cpu->onInterrupt(number);
  } catch (const std::exception& error) {
    cpu->halt(error.what());
  }
}

bool Cpu::invalidMemoryHook(uc_engine*, uc_mem_type type, std::uint64_t address64, int size, std::int64_t,
                            void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  const auto address = static_cast<std::uint32_t>(address64);
  std::string where;
  if ((address >= 0x22000000U && address < 0x24000000U) ||
      (address >= 0x42000000U && address < 0x44000000U)) {
    where = " (the bit-band aliases are not modelled)";
  } else if (address >= 0x1FFF0000U && address < 0x1FFFC010U) {
    where = " (system memory, OTP and option bytes are not modelled)";
  } else if (address >= 0x50000000U && address < 0x50040000U) {
    where = " (USB OTG FS is not modelled)";
  } else {
    where = ", outside the chip's memory map";
  }
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  if (!fetch) {
    const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
    cpu->finder_.noteAccess(address, write);
  }
  // A fetch fails after a jump: the block before ended with it.
  const std::uint32_t instruction =
      fetch ? (cpu->instructionHook_ != 0 ? cpu->pc_ : cpu->finder_.lastInstruction())
            : cpu->accessInstruction();
  const std::string by = " by the instruction at " + cpu->instructionText(instruction);
  if (fetch && address == cpu->vectoredTo_) {
    // Not a jump: the exception's vector sent the processor there.
    cpu->memoryFault_ = "bus fault: instruction fetch from " + soc::hex32(address) + where +
                        ", the handler of " + soc::ExceptionController::name(cpu->vectoredException_) +
                        " as its vector at " + soc::hex32(cpu->vectorEntry_) + " gives it";
    return false;
  }
  switch (type) {
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      cpu->memoryFault_ =
          "bus fault: instruction fetch from " + soc::hex32(address) + where + ", jumped to" + by;
      break;
    case UC_MEM_WRITE_PROT:
      cpu->memoryFault_ = "bus fault: " + sizeText(static_cast<unsigned>(size)) + "write to the flash at " +
                          soc::hex32(address) + by +
                          " (the flash is written through its interface, not by stores)";
      break;
    case UC_MEM_WRITE_UNMAPPED:
      cpu->memoryFault_ = "bus fault: " + sizeText(static_cast<unsigned>(size)) + "write to " +
                          soc::hex32(address) + where + by;
      break;
    default:
      cpu->memoryFault_ = "bus fault: " + sizeText(static_cast<unsigned>(size)) + "read of " +
                          soc::hex32(address) + where + by;
      break;
  }
  return false;
}

std::uint64_t Cpu::peripheralRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
  return static_cast<Cpu*>(self)->busRead(soc::kPeripherals.base + static_cast<std::uint32_t>(offset), size);
}

void Cpu::peripheralWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self) {
  static_cast<Cpu*>(self)->busWrite(soc::kPeripherals.base + static_cast<std::uint32_t>(offset), size,
                                    static_cast<std::uint32_t>(value));
}

std::uint64_t Cpu::privateRead(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
  return static_cast<Cpu*>(self)->busRead(soc::kPrivatePeripherals.base + static_cast<std::uint32_t>(offset),
                                          size);
}

void Cpu::privateWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self) {
  static_cast<Cpu*>(self)->busWrite(soc::kPrivatePeripherals.base + static_cast<std::uint32_t>(offset), size,
                                    static_cast<std::uint32_t>(value));
}

std::uint32_t Cpu::busRead(std::uint32_t address, unsigned size) {
  if (halted_) return 0;
  finder_.noteAccess(address, false);
  try {
    catchUp();
    if (debugging_) watchAccess(address, size, false);
    std::uint32_t value = 0;
    {
      const Serving serving(inAccess_);
      value = chip_.bus().read(address, size);
    }
    chargeBusAccess(address);
    return value;
  } catch (const soc::AccessError& error) {
    accessFault(error.what(), address, size, false);
  } catch (const std::exception& error) {
    halt(error.what());
  }
  return 0;
}

void Cpu::busWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (halted_) return;
  finder_.noteAccess(address, true);
  try {
    catchUp();
    if (debugging_) watchAccess(address, size, true);
    {
      const Serving serving(inAccess_);
      chip_.bus().write(address, size, value);
    }
    chargeBusAccess(address);
    if (pendingTiming_ != 0) applyTimingChanges();
    // The keypad scan's and the refresh's pin writes start nothing timed.
    if (soc::Stm32f411::writeMaySchedule(address)) updateDeadline();
  } catch (const soc::AccessError& error) {
    accessFault(error.what(), address, size, true);
  } catch (const std::exception& error) {
    halt(error.what());
  }
}

// ---- Block boundaries

inline void Cpu::chargeBlock(std::uint32_t address, std::uint32_t size) {
  const CycleModel::Cost cost = cycles_.block(address, size);
  clock_.addCycles(cost.cycles);
  clock_.countInstructions(cost.instructions);
}

void Cpu::onBlock(std::uint32_t address, std::uint32_t size) {
  if (chargedAhead_) {
    const std::uint32_t end = chargedEnd_;
    chargedAhead_ = false;
    chargedEnd_ = 0;
    // The rest of a block a stop cut: charged, its boundary passed, when it
    // began.
    if (address == resume_ && address + size == end) {
      finder_.enterBlock(address, size);
      return;
    }
  }
  finder_.enterBlock(address, size);
  vectoredTo_ = 0xFFFFFFFFU;
  // The usual block: nothing to do but time it. The rest, out of line.
  if (halted_ || address == arrivalAddress_ || clock_.cycles() >= deadline_ || exceptions_.attention()) {
    if (beforeBlock(address)) return;
  }
  if (positionLimit_ != kNoPosition && limitReachedBy(address, size)) return;
  // An idle loop whose skip the end of the last run cut goes on skipping.
  const bool resumesIdle = idleAt_ == address;
  idleAt_ = kNoLoop;
  if ((resumesIdle || loops_.onBlock(address, size, [this] { return loopState(); })) && idleLoop(address))
    return;
  if (instructionHook_ != 0) {
    // Where the instruction hook counts the block's positions from.
    blockStart_ = address;
    blockPosition_ = clock_.instructions() + exceptionsTaken_;
    walkAddress_ = address;
    walkPosition_ = blockPosition_;
  }
  chargeBlock(address, size);
}

bool Cpu::beforeBlock(std::uint32_t address) {
  if (halted_) {
    leaveBlock(address);
    return true;
  }
  if (address == arrivalAddress_) {
    arrivalAddress_ = 0xFFFFFFFFU;
    if (arrivalAction_) arrivalAction_();
  }
  return (clock_.cycles() >= deadline_ || exceptions_.attention()) && atBoundary(address);
}

// ---- Timing

void Cpu::chargeBusAccess(std::uint32_t address) {
  clock_.addCycles(cycles_.peripheralAccess(address));
}

// The flash's wait states and accelerator and the bus clocks change the
// timing of what follows: the model tells of them (subscribed to in the
// constructor) while it serves the write that changed them; the write
// itself is charged at the old timing, the change applies after it.
void Cpu::subscribeToTiming() {
  chip_.onFlashAccessWritten([this](std::uint32_t) {
    pendingTiming_ |= kFlashTiming;
    if (!inAccess_) applyTimingChanges();
  });
  chip_.onClocksChanged([this] {
    pendingTiming_ |= kClockTiming;
    if (!inAccess_) applyTimingChanges();
  });
}

void Cpu::applyTimingChanges() {
  if (pendingTiming_ == 0) return;
  if ((pendingTiming_ & kFlashTiming) != 0) cycles_.setFlashAccess(chip_.flashAccessControl());
  if ((pendingTiming_ & kClockTiming) != 0) {
    const soc::ClockFrequencies& clocks = chip_.rcc().clocks();
    cycles_.setBusClocks(clocks.hclk, clocks.pclk1, clocks.pclk2);
  }
  pendingTiming_ = 0;
}

bool Cpu::atBoundary(std::uint32_t address) {
  catchUp();
  if (halted_) {
    leaveBlock(address);
    return true;
  }
  if (const auto exception = takeableException(false)) {
    enterException(*exception, address);
    if (halted_) leaveBlock(address);
    loops_.reset();
    return true;
  }
  // A run that restarts inside an IT block would lose its state (Unicorn
  // 2.0.1): the stop waits for the block boundary after it.
  if (clock_.now() >= target_ && (reg(UC_ARM_REG_XPSR) & kItState) == 0) {
    stopRequested_ = true;
    passBreakpoint_ = false;
    leaveBlock(address);
    return true;
  }
  updateDeadline();
  return false;
}

void Cpu::leaveBlock(std::uint32_t address) {
  // Stopping in a block hook abandons the block before it runs; the PC
  // register may still show the last instruction of the block before, so
  // the next run starts from the block's address.
  resume_ = address;
  uc_emu_stop(uc_);
}

bool Cpu::idleLoop(std::uint32_t address) {
  if (!interruptible() && !chip_.memoryWritePending()) {
    // Nothing can end this loop: name the function that spins, the caller
    // when the loop calls a function (LR points into the caller).
    const std::uint32_t lr = reg(UC_ARM_REG_LR) & ~1U;
    std::uint32_t at = address;
    const Symbol* function = symbols_.functionAt(address);
    for (const Block& block : loops_.cycle()) {
      const Symbol* other = symbols_.functionAt(block.address);
      if (other != nullptr && other != function && other == symbols_.functionAt(lr)) {
        function = other;
        at = block.address;
      }
    }
    std::string reason = "halted in " + (function ? function->name : soc::hex32(at));
    if (exceptions_.nestingDepth() > 0)
      reason += ", handling " + soc::ExceptionController::name(exceptions_.activeException());
    reason +=
        (reg(UC_ARM_REG_PRIMASK) & 1U) != 0 ? " with interrupts masked" : " where no interrupt can reach it";
    reason += " (spinning at " + soc::hex32(at) + ")";
    if (!diagnostics_.notes().empty()) reason += "; note: " + diagnostics_.notes().front();
    halt(reason);
    leaveBlock(address);
    return true;
  }
  // Only an interrupt or a DMA transfer can change what the loop does: the
  // time until the next event passes without instructions.
  const soc::Ps next = chip_.nextEvent();
  clock_.skipTo(std::min(next, target_));
  loops_.reset();
  const bool left = atBoundary(address);
  if (stopRequested_ && next > target_) idleAt_ = address;
  return left;
}

bool Cpu::interruptible() {
  const int level = executionPriority(false);
  if (const auto next = exceptions_.next()) {
    if (exceptions_.preempts(*next, level)) return true;
  }
  int best = exceptions_.bestEnabledIrqPriority();
  if (chip_.sysTickInterrupts())
    best = std::min(best, exceptions_.groupPriority(soc::ExceptionController::kSysTick));
  return best < level;
}

LoopState Cpu::loopState() {
  static constexpr int kIds[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                   UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                   UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                   UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_XPSR};
  LoopState state;
  void* values[16];
  for (std::size_t i = 0; i < 16; ++i) values[i] = &state.registers[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kIds), values, 16);
  state.effects = chip_.bus().effects();
  state.exceptions = exceptionsTaken_;
  return state;
}

// ---- Exceptions

int Cpu::executionPriority(bool ignorePrimask) {
  // Every block is charged at least a cycle before it runs: at an unchanged
  // cycle count no instruction has run since the masks were read (a sleep
  // that ends and the block boundary after it read them once).
  static constexpr std::array<int, 3> kIds = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK, UC_ARM_REG_BASEPRI};
  std::array<std::uint32_t, 3>& masks = masks_;
  if (!masksKnown_ || masksCycles_ != clock_.cycles()) {
    readRegisters(uc_, kIds, masks);
    masksKnown_ = true;
    masksCycles_ = clock_.cycles();
  }
  const bool primask = !ignorePrimask && (masks[0] & 1U) != 0;
  const bool faultmask = (masks[1] & 1U) != 0;
  return exceptions_.executionPriority(primask, masks[2], faultmask);
}

std::optional<int> Cpu::takeableException(bool ignorePrimask) {
  const auto next = exceptions_.next();
  if (!next) return std::nullopt;
  // The active handlers alone may already hold it back: no register reads.
  if (!exceptions_.preempts(*next, exceptions_.executionPriority(false, 0, false))) return std::nullopt;
  if (!exceptions_.preempts(*next, executionPriority(ignorePrimask))) return std::nullopt;
  return next;
}

void Cpu::enterException(int exception, std::uint32_t returnAddress) {
  static constexpr std::array<int, 9> kIds = {UC_ARM_REG_R0, UC_ARM_REG_R1,   UC_ARM_REG_R2,
                                              UC_ARM_REG_R3, UC_ARM_REG_R12,  UC_ARM_REG_LR,
                                              UC_ARM_REG_SP, UC_ARM_REG_XPSR, UC_ARM_REG_CONTROL};
  std::array<std::uint32_t, 9> r{};
  readRegisters(uc_, kIds, r);
  const std::uint32_t control = r[8];
  const bool handlerMode = !frames_.empty();
  if (!handlerMode && (control & kControlSpsel) != 0) {
    halt("thread mode on the process stack (CONTROL.SPSEL) is not modelled, at " +
         instructionText(returnAddress));
    return;
  }
  const bool fp = (control & kControlFpca) != 0;
  if (fp && !chip_.systemControl().fpuAccessGranted()) {
    halt(
        "a floating-point instruction ran without access to the FPU (SCB CPACR does not grant CP10 and CP11; "
        "the chip raises a UsageFault), before " +
        instructionText(returnAddress));
    return;
  }
  const std::uint32_t frameSize = fp ? kFpFrame : kBasicFrame;
  // The frame is 8-byte aligned; bit 9 of the stacked xPSR tells whether a
  // word was skipped (PM0214 2.3.7).
  const std::uint32_t sp = r[6];
  const std::uint32_t frame = (sp - frameSize) & ~7U;
  if (!memory_.sramHolds(frame, frameSize)) {
    halt("stack overflow: the exception frame for " + soc::ExceptionController::name(exception) + " at " +
         soc::hex32(frame) + " lies outside the SRAM, at " + instructionText(returnAddress));
    return;
  }
  const std::uint32_t xpsr = (r[7] & ~kFrameAligned) | ((sp & 4U) != 0 ? kFrameAligned : 0U);
  const std::uint32_t words[8] = {r[0], r[1], r[2], r[3], r[4], r[5], returnAddress & ~1U, xpsr};
  for (std::uint32_t i = 0; i < 8; ++i) memory_.setSramWord(frame + 4 * i, words[i]);
  if (fp) {
    saveFpContext(uc_, memory_, frame);
    memory_.setSramWord(frame + 0x64, 0);
  }
  const std::uint32_t excReturn =
      (handlerMode ? kReturnToHandler : kReturnToThread) & ~(fp ? kReturnNoFp : 0U);
  RegisterWrites writes;
  writes.add(UC_ARM_REG_SP, frame);
  writes.add(UC_ARM_REG_LR, excReturn);
  writes.add(UC_ARM_REG_CONTROL, control & ~kControlFpca);
  frames_.push_back(Frame{exception, excReturn});
  // The entry's cycles count for the handler (its statistics include them).
  if (vectorTo(exception, r[7], writes))
    clock_.addCycles(cycles_.exceptionEntry(fp, vectorAddress(exception)));
}

std::uint32_t Cpu::vectorAddress(int exception) const {
  return chip_.systemControl().vectorTable() + 4U * static_cast<std::uint32_t>(exception);
}

bool Cpu::vectorTo(int exception, std::uint32_t xpsr, RegisterWrites& writes) {
  const std::uint32_t entry = vectorAddress(exception);
  const auto vector = memory_.read32(entry);
  if (!vector || *vector == 0 || (*vector & 1U) == 0) {
    halt(soc::ExceptionController::name(exception) + " has no handler: its vector at " + soc::hex32(entry) +
         " holds " + (vector ? soc::hex32(*vector) : std::string("nothing")) +
         (vector && *vector != 0 ? ", not a Thumb address" : ""));
    return false;
  }
  // The handler starts in Thumb state outside any IT block; then the
  // flags are written to make the CPU rebuild its cached mode.
  writes.add(UC_ARM_REG_XPSR, (xpsr & 0xF80F0000U) | 0x01000000U | static_cast<std::uint32_t>(exception));
  writes.add(UC_ARM_REG_APSR_NZCV, xpsr & 0xF8000000U);
  writes.add(UC_ARM_REG_PC, *vector);
  writes.writeTo(uc_);
  vectorEntry_ = entry;
  vectoredTo_ = *vector & ~1U;
  vectoredException_ = exception;
  exceptions_.activate(exception);
  ++exceptionsTaken_;
  idleAt_ = kNoLoop;
  if (observer_ && !replaying_)
    observer_->onExceptionEntry(exception, clock_.instructions(), clock_.cycles());
  return true;
}

void Cpu::onInterrupt(std::uint32_t number) {
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  switch (number) {
    case kExceptionExit:
      returnFromException(pc);
      return;
    case kSupervisorCall:
      supervisorCall();
      return;
    case kUndefined:
      halt("undefined instruction at " + instructionText(faultInstruction()) +
           " (the chip raises a UsageFault)");
      return;
    case kBreakpoint:
      halt("breakpoint instruction (BKPT) at " + instructionText(pc) + " with no debugger attached");
      return;
    case kPrefetchAbort:
      halt("exception return or branch to an invalid address from " + instructionText(faultInstruction()));
      return;
    case kDataAbort:
      halt("bus fault at " + instructionText(faultInstruction()));
      return;
    case kNoCoprocessor:
      halt("coprocessor instruction without access at " + instructionText(faultInstruction()));
      return;
    case kInvalidState:
      halt("branch to an ARM (non-Thumb) address from " + instructionText(faultInstruction()));
      return;
    default:
      halt("processor exception " + std::to_string(number) + " at " + instructionText(faultInstruction()));
      return;
  }
}

void Cpu::returnFromException(std::uint32_t pc) {
  const std::uint32_t excReturn = pc | 1U;
  if (frames_.empty()) {
    halt("exception return (" + soc::hex32(excReturn) + ") in thread mode, from " +
         instructionText(faultInstruction()));
    return;
  }
  const Frame done = frames_.back();
  if ((excReturn & 0x1FU) != (done.excReturn & 0x1FU)) {
    halt("exception return with EXC_RETURN " + soc::hex32(excReturn) + " where " +
         soc::hex32(done.excReturn) + " was given (switching stacks or frames is not modelled), from " +
         instructionText(faultInstruction()));
    return;
  }
  frames_.pop_back();
  exceptions_.deactivate(done.exception);
  const bool fp = (done.excReturn & kReturnNoFp) == 0;
  catchUp();
  // Tail-chaining: what may preempt the context returned to runs at once on
  // the same frame (PM0214 2.3.7). The return's cycles count for the
  // handler left, the tail-chain's for the next one.
  const auto next = takeableException(false);
  if (!next) clock_.addCycles(cycles_.exceptionReturn(fp));
  if (observer_ && !replaying_)
    observer_->onExceptionReturn(done.exception, clock_.instructions(), clock_.cycles());
  RegisterWrites writes;
  if (next) {
    frames_.push_back(Frame{*next, done.excReturn});
    writes.add(UC_ARM_REG_LR, done.excReturn);
    if (vectorTo(*next, reg(UC_ARM_REG_XPSR), writes))
      clock_.addCycles(cycles_.tailChain(vectorAddress(*next)));
    return;
  }

  static constexpr std::array<int, 2> kState = {UC_ARM_REG_SP, UC_ARM_REG_CONTROL};
  std::array<std::uint32_t, 2> state{};
  readRegisters(uc_, kState, state);
  const std::uint32_t frameSize = fp ? kFpFrame : kBasicFrame;
  const std::uint32_t frame = state[0];
  if (!memory_.sramHolds(frame, frameSize)) {
    halt("exception return with the stack pointer at " + soc::hex32(frame) + ", outside the SRAM, from " +
         instructionText(faultInstruction()));
    return;
  }
  static constexpr int kIds[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                                  UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (std::uint32_t i = 0; i < 6; ++i) writes.add(kIds[i], memory_.sramWord(frame + 4 * i));
  const std::uint32_t returnAddress = memory_.sramWord(frame + 24);
  const std::uint32_t xpsr = memory_.sramWord(frame + 28);
  if (fp) {
    restoreFpContext(uc_, memory_, frame);
  }
  const std::uint32_t control = state[1];
  writes.add(UC_ARM_REG_SP, frame + frameSize + ((xpsr & kFrameAligned) != 0 ? 4U : 0U));
  writes.add(UC_ARM_REG_CONTROL, fp ? control | kControlFpca : control & ~kControlFpca);
  writes.add(UC_ARM_REG_XPSR, xpsr & ~kFrameAligned);
  writes.add(UC_ARM_REG_APSR_NZCV, xpsr & 0xF8000000U);
  writes.add(UC_ARM_REG_PC, returnAddress | 1U);
  writes.writeTo(uc_);
  loops_.reset();
}

void Cpu::supervisorCall() {
  const std::uint32_t returnAddress = reg(UC_ARM_REG_PC);
  // SVC is synchronous: it must preempt at once, or it escalates.
  if (!exceptions_.preempts(soc::ExceptionController::kSvCall, executionPriority(false))) {
    halt("SVC at " + instructionText(faultInstruction()) +
         " where SVCall cannot preempt (the chip escalates to a HardFault)");
    return;
  }
  exceptions_.setPending(soc::ExceptionController::kSvCall);
  enterException(soc::ExceptionController::kSvCall, returnAddress);
}

// ---- Reports

void Cpu::halt(const std::string& reason) {
  if (halted_) return;
  halted_ = true;
  haltReason_ = reason + " (at " + clock_.nowText() + ")";
  uc_emu_stop(uc_);
}

void Cpu::accessFault(const std::string& reason, std::uint32_t address, unsigned size, bool write) {
  halt(reason + ": " + sizeText(size) + (write ? "write to " : "read of ") + soc::hex32(address) + " (" +
       chip_.bus().describe(address) + ") by the instruction at " + instructionText(accessInstruction()));
}

std::uint32_t Cpu::accessInstruction() {
  if (instructionHook_ != 0) return pc_;
  static constexpr int kIds[15] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                   UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                   UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                   UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR};
  thumb::CoreRegisters registers{};
  void* values[15];
  for (std::size_t i = 0; i < 15; ++i) values[i] = &registers[i];
  uc_reg_read_batch(uc_, const_cast<int*>(kIds), values, 15);
  return finder_.accessBy(registers);
}

std::uint32_t Cpu::faultInstruction() {
  if (instructionHook_ != 0) return pc_;
  // Unicorn leaves the PC at an instruction that raised an exception; a
  // branch to a bad address or an exception return ends its block.
  const std::uint32_t pc = reg(UC_ARM_REG_PC);
  return finder_.inBlock(pc) ? pc : finder_.lastInstruction();
}

std::uint32_t Cpu::contextInstruction() {
  if (inAccess_) return accessInstruction();
  return instructionHook_ != 0 ? pc_ : finder_.blockAddress();
}

std::string Cpu::instructionText(std::uint32_t address) const {
  return symbols_.describe(address);
}

}  // namespace emu
