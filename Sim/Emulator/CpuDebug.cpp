// The processor under a debugger's control: breakpoints, watchpoints and
// single steps, checked per instruction by a code hook installed only while
// any is set.
//
// Unicorn 2.0.1 loses the IT state when a run stops inside an IT block and
// restarts there, so no debugger stop happens inside one: the blocks are
// followed here (the code hook does not fire for the IT instruction itself;
// it is found as the half-word skipped before the first conditional one).
#include <algorithm>
#include <stdexcept>

#include "Cpu.h"
#include "ThumbCode.h"

namespace emu {
namespace {

// IT with a non-zero mask (ARMv7-M ARM A7.7.38); 0xBFx0 are the hints.
bool isIt(std::uint16_t half) {
  return (half & 0xFF00U) == 0xBF00U && (half & 0x000FU) != 0;
}

// The number of conditional instructions an IT instruction covers: the
// mask's lowest set bit ends it.
std::uint32_t itLength(std::uint16_t half) {
  const unsigned mask = half & 0xFU;
  if ((mask & 1U) != 0) return 4;
  if ((mask & 2U) != 0) return 3;
  if ((mask & 4U) != 0) return 2;
  return 1;
}

bool overlaps(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
  return std::uint64_t{a} < std::uint64_t{b} + bLength && std::uint64_t{b} < std::uint64_t{a} + aLength;
}

// Watchpoints are listed by the 1 KiB pages they cover, up to 64 KiB long.
constexpr unsigned kWatchPageBits = 10;
constexpr std::uint32_t kWideWatch = 64 * 1024;

bool matches(Cpu::WatchKind kind, bool write) {
  return kind == Cpu::WatchKind::Access || (kind == Cpu::WatchKind::Write) == write;
}

}  // namespace

void Cpu::setBreakpoint(std::uint32_t address, bool on) {
  address &= ~1U;
  const auto at = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), address);
  const bool present = at != breakpoints_.end() && *at == address;
  if (on && !present) breakpoints_.insert(at, address);
  if (!on && present) breakpoints_.erase(at);
}

void Cpu::setWatchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) {
  if (length == 0) return;
  const auto same = [&](const Watchpoint& w) {
    return w.address == address && w.length == length && w.kind == kind;
  };
  std::vector<Watchpoint>& list = length > kWideWatch ? wideWatchpoints_ : watchpoints_;
  const auto existing = std::find_if(list.begin(), list.end(), same);
  if (on == (existing != list.end())) return;
  if (on) {
    const auto at = std::upper_bound(list.begin(), list.end(), address,
                                     [](std::uint32_t a, const Watchpoint& w) { return a < w.address; });
    list.insert(at, Watchpoint{address, length, kind});
  } else {
    list.erase(existing);
  }
  watchpointsChanged();
}

void Cpu::watchpointsChanged() {
  watchEnds_.clear();
  watchedPages_.clear();
  std::uint64_t highest = 0;
  for (const Watchpoint& watch : watchpoints_) {
    const std::uint64_t end = std::uint64_t{watch.address} + watch.length;
    highest = std::max(highest, end);
    watchEnds_.push_back(highest);
    for (std::uint64_t page = watch.address >> kWatchPageBits; page <= (end - 1) >> kWatchPageBits; ++page)
      watchedPages_.insert(static_cast<std::uint32_t>(page));
  }
  // Memory the processor reaches directly is watched by one Unicorn memory
  // hook over the span of the watched ranges (Unicorn looks through every
  // hook at every access); the register blocks by the bus accesses
  // (busRead, busWrite).
  std::uint64_t low = ~std::uint64_t{0}, high = 0;
  int types = 0;
  for (const auto* list : {&watchpoints_, &wideWatchpoints_}) {
    for (const Watchpoint& watch : *list) {
      if (soc::kPeripherals.contains(watch.address) || soc::kPrivatePeripherals.contains(watch.address))
        continue;
      low = std::min<std::uint64_t>(low, watch.address);
      high = std::max<std::uint64_t>(high, std::uint64_t{watch.address} + watch.length - 1);
      types |= watch.kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
               : watch.kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                               : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
    }
  }
  // The hook only grows while the debugger is there: GDB takes a watchpoint
  // away and puts it back around every step over it, and each new hook
  // costs all the code translated so far. One that watches more than needed
  // finds nothing in watchAccess.
  if (types == 0) return;
  if (watchHook_ != 0) {
    if (low >= hookLow_ && high <= hookHigh_ && (types & ~hookTypes_) == 0) return;
    low = std::min(low, hookLow_);
    high = std::max(high, hookHigh_);
    types |= hookTypes_;
    uc_hook_del(uc_, watchHook_);
  }
  removeWatchHook();
  if (uc_hook_add(uc_, &watchHook_, types, reinterpret_cast<void*>(&Cpu::watchHook), this, low, high) ==
      UC_ERR_OK) {
    hookLow_ = low;
    hookHigh_ = high;
    hookTypes_ = types;
  } else {
    watchHook_ = 0;
  }
  // Code translated before the change would not call the hook.
  forgetTranslations();
}

void Cpu::removeWatchHook() {
  if (watchHook_ != 0) uc_hook_del(uc_, watchHook_);
  watchHook_ = 0;
  hookLow_ = 0;
  hookHigh_ = 0;
  hookTypes_ = 0;
}

void Cpu::clearDebugPoints() {
  breakpoints_.clear();
  watchpoints_.clear();
  wideWatchpoints_.clear();
  watchpointsChanged();
  stepPending_ = false;
  // The debugger has gone: the code runs without any hook of its again.
  if (watchHook_ != 0 || hookedCode_) {
    removeWatchHook();
    followInstructions(false);
    forgetTranslations();
    hookedCode_ = false;
  }
}

std::uint64_t Cpu::debugRegister(int id) {
  std::uint64_t value = 0;
  uc_reg_read(uc_, id, &value);
  if (id == UC_ARM_REG_XPSR && thumbCleared_) value &= ~std::uint64_t{0x01000000U};
  return id >= UC_ARM_REG_D0 && id <= UC_ARM_REG_D31 ? value : value & 0xFFFFFFFFU;
}

void Cpu::setDebugRegister(int id, std::uint64_t value) {
  // What the processor does from here may differ from what it did before.
  loopsStale_ = true;
  idleAt_ = kNoLoop;
  if (id == UC_ARM_REG_PC) {
    resume_ = static_cast<std::uint32_t>(value) & ~1U;
    pc_ = resume_;
    finder_.enterBlock(resume_, 0);
    sleeping_ = false;
    // A jump: the next block is a new one.
    chargedAhead_ = false;
    chargedEnd_ = 0;
    passBreakpoint_ = true;
    return;
  }
  uc_reg_write(uc_, id, &value);
  masksKnown_ = false;
  // The CPU rebuilds its cached mode and flags only when they are written.
  if (id == UC_ARM_REG_XPSR) {
    setReg(UC_ARM_REG_APSR_NZCV, static_cast<std::uint32_t>(value) & 0xF8000000U);
    // Unicorn runs Thumb code whatever the bit says; the chip would not.
    thumbCleared_ = (value & 0x01000000U) == 0;
  }
}

void Cpu::codeChanged(std::uint32_t address, std::uint32_t size) {
  loopsStale_ = true;
  idleAt_ = kNoLoop;
  dropTranslations(address, size);
  // What the timing and the loop finder learnt from the code before is
  // learnt again.
  cycles_.codeChanged();
  loops_.codeChanged();
}

void Cpu::dropTranslations(std::uint32_t, std::uint32_t) {
  forgetTranslations();
}

std::optional<std::uint32_t> Cpu::debugBusRead(std::uint32_t address, unsigned size) {
  try {
    catchUp();
    return chip_.bus().read(address, size);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool Cpu::debugBusWrite(std::uint32_t address, unsigned size, std::uint32_t value) {
  try {
    catchUp();
    chip_.bus().write(address, size, value);
    loopsStale_ = true;
    idleAt_ = kNoLoop;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Cpu::followInstructions(bool on) {
  if (on == (instructionHook_ != 0)) return;
  if (on) {
    if (uc_hook_add(uc_, &instructionHook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::codeHook), this, 1,
                    0) != UC_ERR_OK) {
      instructionHook_ = 0;
      throw std::runtime_error("chip emulator: cannot follow the instructions for the debugger");
    }
    pc_ = resume_;
    hookedCode_ = true;
    // Code translated without the hook would not call it.
    if (hooklessCode_) forgetTranslations();
    hooklessCode_ = false;
  } else {
    // Code translated with the hook would call Unicorn's dispatcher for
    // every instruction: translated again before the next run. (Runs to a
    // position keep the hook: going back and forth costs no translation.)
    uc_hook_del(uc_, instructionHook_);
    instructionHook_ = 0;
    forgetTranslations();
  }
}

void Cpu::forgetTranslations() {
  // A whole flush, when the next run starts (a debugger may change many
  // things before it): dropping ranges one by one left jumps between blocks
  // that Unicorn 2.1.1 followed into freed code after many rounds.
  translationsStale_ = true;
}

void Cpu::beginDebugRun() {
  debugStop_ = DebugStop::None;
  stepping_ = stepPending_;
  stepPending_ = false;
  stepBudget_ = stepping_ ? 1 : 0;
  // A run to a position keeps the hook it has (its code stays translated),
  // and takes it to resume inside a block: the limit may lie in its rest.
  const bool limited = positionLimit_ != kNoPosition && (instructionHook_ != 0 || chargedAhead_);
  debugging_ = stepping_ || limited ||
               (!debugPointsSuspended_ &&
                (!breakpoints_.empty() || !watchpoints_.empty() || !wideWatchpoints_.empty()));
  followInstructions(debugging_);
  firstInstruction_ = true;
  expectedNext_ = resume_;
  itLeft_ = 0;
  watchPending_ = false;
  lastStopPlace_ = kNoPosition;
}

void Cpu::endDebugRun() {
  // An access by the last instruction before the run's end stops there.
  if (debugStop_ == DebugStop::None && watchPending_ && !halted_) debugStop_ = DebugStop::Watchpoint;
  // A step not finished by the time goes on in the next run.
  if (stepping_ && debugStop_ == DebugStop::None && !halted_) stepPending_ = true;
  if (stepping_ && stepBudget_ == 0 && debugStop_ == DebugStop::None && !halted_ && itLeft_ == 0) {
    stepPending_ = false;
    debugStop_ = DebugStop::Step;
  }
  watchPending_ = false;
  debugging_ = false;
}

bool Cpu::debugStopBefore(std::uint32_t address) {
  bool insideIt = false;
  if (itLeft_ > 0 && address == expectedNext_) {
    --itLeft_;
    insideIt = true;
  } else {
    itLeft_ = 0;
    if (address == expectedNext_ + 2) {
      const auto skipped = memory_.read16(expectedNext_);
      if (skipped && isIt(*skipped)) {
        itLeft_ = itLength(*skipped) - 1;
        insideIt = true;
      }
    }
  }
  const auto half = memory_.read16(address);
  expectedNext_ = address + (half ? thumb::length(*half) : 2U);

  const bool first = firstInstruction_;
  firstInstruction_ = false;
  const bool start = first && address == resume_;
  DebugStop stop = DebugStop::None;
  if (first && address != resume_ && stepping_ && !insideIt) {
    // An exception was taken before the step's instruction: the step ends
    // at the handler's first instruction.
    stop = DebugStop::Step;
  } else if (!insideIt && !(start && passBreakpoint_)) {
    if (watchPending_) {
      stop = DebugStop::Watchpoint;
    } else if (stepping_ && stepBudget_ == 0) {
      stop = DebugStop::Step;
    } else if (!debugPointsSuspended_ &&
               std::binary_search(breakpoints_.begin(), breakpoints_.end(), address)) {
      stop = DebugStop::Breakpoint;
    }
  }
  if (positionLimit_ != kNoPosition && !insideIt) {
    const std::uint64_t here = positionOf(address);
    if (here >= positionLimit_ && !start) {
      if (stop == DebugStop::None) stop = DebugStop::Position;
    } else if (here < positionLimit_) {
      lastStopPlace_ = here;
    }
  }
  if (stop != DebugStop::None) {
    debugStop_ = stop;
    watchPending_ = false;
    resume_ = address;
    // The block was charged as it began: the run resumes inside it.
    chargedAhead_ = true;
    chargedEnd_ = finder_.blockEnd();
    passBreakpoint_ = true;
    uc_emu_stop(uc_);
    return true;
  }
  if (stepBudget_ > 0) --stepBudget_;
  return false;
}

void Cpu::watchHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  const bool write = type == UC_MEM_WRITE;
  cpu->watchAccess(static_cast<std::uint32_t>(address), static_cast<unsigned>(size), write);
}

void Cpu::watchAccess(std::uint32_t address, unsigned size, bool write) {
  if (watchPending_ || debugPointsSuspended_) return;
  const auto hit = [&](const Watchpoint& watch) {
    if (!matches(watch.kind, write) || !overlaps(address, size, watch.address, watch.length)) return false;
    watchPending_ = true;
    watchHit_ = WatchHit{watch.address, watch.kind};
    return true;
  };
  for (const Watchpoint& watch : wideWatchpoints_)
    if (hit(watch)) return;
  const std::uint64_t last = std::uint64_t{address} + size - 1;
  if (watchedPages_.count(address >> kWatchPageBits) == 0 &&
      watchedPages_.count(static_cast<std::uint32_t>(last >> kWatchPageBits)) == 0)
    return;
  // The watchpoints that start at or before the access's last byte, back
  // to where none before reaches the access.
  auto at = std::upper_bound(watchpoints_.begin(), watchpoints_.end(), last,
                             [](std::uint64_t a, const Watchpoint& w) { return a < w.address; });
  while (at != watchpoints_.begin()) {
    --at;
    if (watchEnds_[static_cast<std::size_t>(at - watchpoints_.begin())] <= address) return;
    if (hit(*at)) return;
  }
}

}  // namespace emu
