/*
 * Presents the processor's own registers as one block, mostly as a translation layer. Handlers
 * defined at construction turn each access into calls on the exception controller or the system
 * timer, which hold the enable, pending, priority and count state, while plain configuration words
 * stay in this class. A write arrives as a value and a mask of the bits it covers, so narrow
 * writes must leave the other bits alone. Settings the emulation does not support are refused with
 * an AccessError rather than quietly accepted, so that firmware cannot run on under a wrong
 * assumption.
 */
#include "SystemControl.h"

#include <cstddef>
#include <cstdio>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "f411_core_fields.h"

namespace soc {
namespace {

// The offsets below count from SCS_BASE while the block is registered at kSystemControlSpace.base;
// if the two differed, every register would land at a wrong address.
static_assert(kSystemControlSpace.base == SCS_BASE, "the system control space of the core's register maps");

// IRQ numbers that exist: three words of enable and pending bits.
constexpr int kIrqWords = (ExceptionController::kIrqCount + 31) / 32;

// Where a register of one of the core's blocks sits in the system control space.
constexpr std::uint32_t at(unsigned long blockBase, std::size_t offset) {
  // For example SCB_BASE 0xE000ED00 less SCS_BASE 0xE000E000 gives 0xD00, to which the register's
  // offset in its own block is added.
  return static_cast<std::uint32_t>(blockBase - SCS_BASE + offset);
}

constexpr std::uint32_t kIctr = at(SCnSCB_BASE, offsetof(SCnSCB_TypeDef, ICTR));
constexpr std::uint32_t kActlr = at(SCnSCB_BASE, offsetof(SCnSCB_TypeDef, ACTLR));
constexpr std::uint32_t kStkCtrl = at(SysTick_BASE, offsetof(SysTick_TypeDef, CTRL));
constexpr std::uint32_t kStkLoad = at(SysTick_BASE, offsetof(SysTick_TypeDef, LOAD));
constexpr std::uint32_t kStkVal = at(SysTick_BASE, offsetof(SysTick_TypeDef, VAL));
constexpr std::uint32_t kStkCalib = at(SysTick_BASE, offsetof(SysTick_TypeDef, CALIB));
// For the NVIC arrays these are the offsets of the first word; defineNvic adds 4 for each further
// one.
constexpr std::uint32_t kIser = at(NVIC_BASE, offsetof(NVIC_TypeDef, ISER));
constexpr std::uint32_t kIcer = at(NVIC_BASE, offsetof(NVIC_TypeDef, ICER));
constexpr std::uint32_t kIspr = at(NVIC_BASE, offsetof(NVIC_TypeDef, ISPR));
constexpr std::uint32_t kIcpr = at(NVIC_BASE, offsetof(NVIC_TypeDef, ICPR));
constexpr std::uint32_t kIabr = at(NVIC_BASE, offsetof(NVIC_TypeDef, IABR));
constexpr std::uint32_t kIpr = at(NVIC_BASE, offsetof(NVIC_TypeDef, IP));
constexpr std::uint32_t kStir = at(NVIC_BASE, offsetof(NVIC_TypeDef, STIR));
constexpr std::uint32_t kCpuid = at(SCB_BASE, offsetof(SCB_TypeDef, CPUID));
constexpr std::uint32_t kIcsr = at(SCB_BASE, offsetof(SCB_TypeDef, ICSR));
constexpr std::uint32_t kVtor = at(SCB_BASE, offsetof(SCB_TypeDef, VTOR));
constexpr std::uint32_t kAircr = at(SCB_BASE, offsetof(SCB_TypeDef, AIRCR));
constexpr std::uint32_t kScr = at(SCB_BASE, offsetof(SCB_TypeDef, SCR));
constexpr std::uint32_t kCcr = at(SCB_BASE, offsetof(SCB_TypeDef, CCR));
// The priority bytes are defined as three words from here, each covering four exceptions.
constexpr std::uint32_t kShpr1 = at(SCB_BASE, offsetof(SCB_TypeDef, SHP));
constexpr std::uint32_t kShcsr = at(SCB_BASE, offsetof(SCB_TypeDef, SHCSR));
constexpr std::uint32_t kCfsr = at(SCB_BASE, offsetof(SCB_TypeDef, CFSR));
constexpr std::uint32_t kHfsr = at(SCB_BASE, offsetof(SCB_TypeDef, HFSR));
constexpr std::uint32_t kMmfar = at(SCB_BASE, offsetof(SCB_TypeDef, MMFAR));
constexpr std::uint32_t kBfar = at(SCB_BASE, offsetof(SCB_TypeDef, BFAR));
constexpr std::uint32_t kAfsr = at(SCB_BASE, offsetof(SCB_TypeDef, AFSR));
constexpr std::uint32_t kCpacr = at(SCB_BASE, offsetof(SCB_TypeDef, CPACR));
constexpr std::uint32_t kFpccr = at(FPU_BASE, offsetof(FPU_TypeDef, FPCCR));
constexpr std::uint32_t kFpcar = at(FPU_BASE, offsetof(FPU_TypeDef, FPCAR));
constexpr std::uint32_t kFpdscr = at(FPU_BASE, offsetof(FPU_TypeDef, FPDSCR));

// The first system handler with a priority byte in SHPR1 (MemManage).
constexpr int kFirstShprException = ExceptionController::kMemManage;

}  // namespace

SystemControl::SystemControl(ExceptionController& exceptions, SysTick& sysTick, Diagnostics& diagnostics)
    : Peripheral("SCS", kSystemControlSpace.base, kSystemControlSpace.size),
      exceptions_(exceptions),
      sysTick_(sysTick),
      diagnostics_(diagnostics) {
  auto& r = registers();
  // The field holds the number of 32-line words less one: 86 lines need (86 + 31) / 32 = 3 words,
  // so it reads 2.
  r.readOnly(kIctr, "ICTR",
             [] { return static_cast<std::uint32_t>(kIrqWords - 1) & SCnSCB_ICTR::INTLINESNUM_Msk; });
  r.storage(kActlr, "ACTLR", actlr_, SCnSCB_ACTLR::WRITABLE_Msk);
  r.define(kStkCtrl, Register{"STK_CTRL", [this] { return sysTick_.readCtrl(); },
                              [this](std::uint32_t value, std::uint32_t mask) {
                                // Bits outside the mask come from ctrl(), not readCtrl(), because
                                // the latter would clear COUNTFLAG as a side effect of a write. A
                                // write of 0x01 under mask 0xFF changes only the low byte.
                                sysTick_.writeCtrl((sysTick_.ctrl() & ~mask) | (value & mask));
                              },
                              true});
  r.define(kStkLoad, Register{"STK_LOAD", [this] { return sysTick_.load(); },
                              [this](std::uint32_t value, std::uint32_t mask) {
                                // The new LOAD does not disturb the count under way; the timer
                                // takes it up when it next passes zero.
                                sysTick_.writeLoad((sysTick_.load() & ~mask) | (value & mask));
                              }});
  // Value and mask are both ignored: a write of any width clears the whole counter.
  r.define(kStkVal, Register{"STK_VAL", [this] { return sysTick_.readVal(); },
                             [this](std::uint32_t, std::uint32_t) { sysTick_.writeVal(); }, true});
  r.readOnly(kStkCalib, "STK_CALIB", [] { return STK_CALIB::kResetValue; });
  defineNvic();
  defineScb();
}

// Access needs both fields to be 1 (privileged only) or 3 (full). 0 denies access and 2 is
// reserved, so either in one of the fields refuses the FPU. The usual start-up write of 0xF00000
// sets both to 3. The answer is worked out from cpacr_ on each call, so a write to CPACR counts at
// once.
bool SystemControl::fpuAccessGranted() const {
  const std::uint32_t cp10 = (cpacr_ & SCB_CPACR::CP10_Msk) >> SCB_CPACR::CP10_Pos;
  const std::uint32_t cp11 = (cpacr_ & SCB_CPACR::CP11_Msk) >> SCB_CPACR::CP11_Pos;
  return cp10 != 0 && cp10 != 2 && cp11 != 0 && cp11 != 2;
}

void SystemControl::defineNvic() {
  auto& r = registers();
  // Eight words are defined though only the first three have lines behind them, so a loop in
  // firmware that clears the whole array finds every register present.
  for (int word = 0; word < 8; ++word) {
    const auto offset = static_cast<std::uint32_t>(word * 4);
    const std::string index = std::to_string(word);
    // Lines beyond the chip's 86 read as zero and ignore writes.
    auto forEachIrq = [word](std::uint32_t bits, auto&& action) {
      for (int bit = 0; bit < 32; ++bit) {
        const int irq = word * 32 + bit;
        if ((bits & (1U << bit)) != 0 && irq < ExceptionController::kIrqCount) action(irq);
      }
    };
    r.define(kIser + offset,
             Register{"NVIC_ISER" + index, [this, word] { return exceptions_.enabledWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) { exceptions_.setIrqEnabled(irq, true); });
                      }});
    r.define(kIcer + offset,
             Register{"NVIC_ICER" + index, [this, word] { return exceptions_.enabledWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) { exceptions_.setIrqEnabled(irq, false); });
                      }});
    // Pending state is kept by exception number, shared with the system exceptions, so the line
    // number goes through irqException first. A line may be made pending while it is disabled, as
    // no enable is looked at here.
    r.define(kIspr + offset,
             Register{"NVIC_ISPR" + index, [this, word] { return exceptions_.pendingWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) {
                          exceptions_.setPending(ExceptionController::irqException(irq));
                        });
                      },
                      true});
    // Only the pending state is cleared; a handler already running stays active and still shows in
    // NVIC_IABR.
    r.define(kIcpr + offset,
             Register{"NVIC_ICPR" + index, [this, word] { return exceptions_.pendingWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) {
                          exceptions_.clearPending(ExceptionController::irqException(irq));
                        });
                      },
                      true});
    r.readOnly(
        kIabr + offset, "NVIC_IABR" + index, [this, word] { return exceptions_.activeWord(word); }, true);
  }
  // One priority byte per line, four lines a word (PM0214 4.3.7).
  for (std::uint32_t offset = 0; offset < 240; offset += 4) {
    const int firstIrq = static_cast<int>(offset);
    r.define(
        kIpr + offset,
        Register{"NVIC_IPR" + std::to_string(offset / 4),
                 [this, firstIrq] {
                   std::uint32_t value = 0;
                   for (int i = 0; i < 4; ++i) {
                     const int irq = firstIrq + i;
                     if (irq < ExceptionController::kIrqCount) {
                       value |=
                           std::uint32_t{exceptions_.priorityByte(ExceptionController::irqException(irq))}
                           << (8 * i);
                     }
                   }
                   return value;
                 },
                 [this, firstIrq](std::uint32_t value, std::uint32_t mask) {
                   for (int i = 0; i < 4; ++i) {
                     const int irq = firstIrq + i;
                     if (((mask >> (8 * i)) & 0xFFU) == 0 || irq >= ExceptionController::kIrqCount) continue;
                     // The whole byte is handed on; what is read back is whatever priorityByte
                     // returns, not a copy kept here.
                     exceptions_.setPriorityByte(ExceptionController::irqException(irq),
                                                 static_cast<std::uint8_t>(value >> (8 * i)));
                   }
                 }});
  }
  // Triggers a line by its number instead of its bit: writing 37 has the effect of bit 5 in
  // NVIC_ISPR1. Numbers from kIrqCount up are ignored.
  r.define(kStir, Register{"STIR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                             const int irq = static_cast<int>(value & mask & NVIC_STIR::INTID_Msk);
                             if (irq < ExceptionController::kIrqCount) {
                               exceptions_.setPending(ExceptionController::irqException(irq));
                             }
                           }});
}

void SystemControl::defineScb() {
  auto& r = registers();
  r.readOnly(kCpuid, "CPUID", [] { return SCB_CPUID::CORTEX_M4_R0P1; });
  r.define(kIcsr,
           Register{"ICSR", [this] { return readIcsr(); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeIcsr(value, mask); }, true});
  // Bits outside TBLOFF are not writable, which keeps the vector table's address aligned.
  r.storage(kVtor, "VTOR", vtor_, SCB_VTOR::TBLOFF_Msk);
  r.define(kAircr, Register{"AIRCR",
                            [this] {
                              // The upper half reads as VECTKEYSTAT, which is not the key a write
                              // needs. Firmware that reads, changes and writes back has to put
                              // VECTKEY there itself, or writeAircr ignores the write.
                              return SCB_AIRCR::VECTKEYSTAT |
                                     (exceptions_.priorityGrouping() << SCB_AIRCR::PRIGROUP_Pos);
                            },
                            [this](std::uint32_t value, std::uint32_t mask) { writeAircr(value, mask); }});
  r.define(kScr, Register{"SCR", [this] { return scr_; },
                          [this](std::uint32_t value, std::uint32_t mask) {
                            // The new value is built in a copy and stored last, so a refused write
                            // leaves scr_ as it was. The tests look at the merged result, and of
                            // the three bits only SEVONPEND can end up set.
                            std::uint32_t next = scr_;
                            writeBits(next, value, mask,
                                      SCB_SCR::SLEEPONEXIT | SCB_SCR::SLEEPDEEP | SCB_SCR::SEVONPEND);
                            if ((next & SCB_SCR::SLEEPONEXIT) != 0)
                              throw AccessError("sleep-on-exit (SCR.SLEEPONEXIT) is not modelled");
                            if ((next & SCB_SCR::SLEEPDEEP) != 0)
                              throw AccessError("deep sleep (SCR.SLEEPDEEP) is not modelled");
                            scr_ = next;
                          }});
  r.define(kCcr, Register{"CCR", [this] { return ccr_; },
                          [this](std::uint32_t value, std::uint32_t mask) {
                            // Nothing is stored: a write passes only if the merged value equals
                            // the reset value. Firmware may therefore rewrite the default, but
                            // setting a trap bit or clearing the stack alignment bit stops with an
                            // error.
                            std::uint32_t next = ccr_;
                            writeBits(next, value, mask, SCB_CCR::WRITABLE_Msk);
                            if (next != SCB_CCR::RESET_VALUE) {
                              throw AccessError(
                                  "only the reset configuration of CCR (8-byte stack alignment, no "
                                  "traps) is modelled");
                            }
                          }});
  // The three words start at exceptions 4, 8 and 12.
  for (std::uint32_t i = 0; i < 3; ++i)
    defineShpr(kShpr1 + 4 * i, kFirstShprException + 4 * static_cast<int>(i));
  r.define(kShcsr,
           Register{"SHCSR", [this] { return readShcsr(); },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      // The copy in shcsrEnables_ serves reads, and the exception controller is
                      // told about all three handlers on each write, even if just one bit changed.
                      // Active bits in the written value fall outside the mask and are dropped.
                      writeBits(shcsrEnables_, value, mask,
                                SCB_SHCSR::MEMFAULTENA | SCB_SHCSR::BUSFAULTENA | SCB_SHCSR::USGFAULTENA);
                      exceptions_.setFaultHandlerEnabled(ExceptionController::kMemManage,
                                                         (shcsrEnables_ & SCB_SHCSR::MEMFAULTENA) != 0);
                      exceptions_.setFaultHandlerEnabled(ExceptionController::kBusFault,
                                                         (shcsrEnables_ & SCB_SHCSR::BUSFAULTENA) != 0);
                      exceptions_.setFaultHandlerEnabled(ExceptionController::kUsageFault,
                                                         (shcsrEnables_ & SCB_SHCSR::USGFAULTENA) != 0);
                    }});
  // No fault is ever recorded: the emulator stops the run at a fault.
  auto zeroStatus = [](std::uint32_t, std::uint32_t) {};
  // Writes are accepted and dropped, so start-up or handler code that clears the flags by writing
  // ones runs on unchanged.
  r.define(kCfsr, Register{"CFSR", [] { return 0U; }, zeroStatus});
  r.define(kHfsr, Register{"HFSR", [] { return 0U; }, zeroStatus});
  r.define(kMmfar, Register{"MMFAR", [] { return 0U; }, zeroStatus});
  r.define(kBfar, Register{"BFAR", [] { return 0U; }, zeroStatus});
  r.define(kAfsr, Register{"AFSR", [] { return 0U; }, zeroStatus});
  // Only the two FPU fields are kept, so bits for other coprocessors read back as zero.
  // fpuAccessGranted judges the stored value.
  r.storage(kCpacr, "CPACR", cpacr_, SCB_CPACR::CP10_Msk | SCB_CPACR::CP11_Msk);
  r.define(
      kFpccr,
      Register{"FPCCR", [this] { return fpccr_; },
               [this](std::uint32_t value, std::uint32_t mask) {
                 // Checked in a copy as for SCR: a write that would clear ASPEN throws before
                 // fpccr_ changes. LSPEN may be set or cleared freely.
                 std::uint32_t next = fpccr_;
                 writeBits(next, value, mask, FPU_FPCCR::ASPEN | FPU_FPCCR::LSPEN);
                 // Lazy stacking changes when the frame is written, not what it holds.
                 if ((next & FPU_FPCCR::ASPEN) == 0) {
                   throw AccessError(
                       "turning off the automatic FP context preservation (FPCCR.ASPEN) is not modelled");
                 }
                 fpccr_ = next;
               }});
  r.storage(kFpcar, "FPCAR", fpcar_, FPU_FPCAR::ADDRESS_Msk);
  r.define(kFpdscr, Register{"FPDSCR", [] { return 0U; },
                             [](std::uint32_t value, std::uint32_t mask) {
                               // A write of zeros, the default modes, passes without effect, so
                               // the register can go on reading 0. Bits outside the mask are not
                               // looked at.
                               if ((value & mask &
                                    (FPU_FPDSCR::AHP | FPU_FPDSCR::DN | FPU_FPDSCR::FZ |
                                     FPU_FPDSCR::RMode_Msk)) != 0) {
                                 throw AccessError("default FP modes for handlers (FPDSCR) are not modelled");
                               }
                             }});
}

void SystemControl::defineShpr(std::uint32_t offset, int firstException) {
  // Bytes of reserved exceptions read as zero and ignore writes.
  auto configurable = [](int exception) {
    // These are MemManage, BusFault, UsageFault, SVCall, the debug monitor, PendSV and SysTick.
    // SHPR2 covers 8 to 11 and so has only its top byte in use; in SHPR3, byte 1 is exception 13
    // and reads zero.
    return exception == 4 || exception == 5 || exception == 6 || exception == 11 || exception == 12 ||
           exception == 14 || exception == 15;
  };
  // The name's number comes from the word's distance to the first: 8 / 4 + 1 gives SHPR3.
  registers().define(
      offset, Register{"SHPR" + std::to_string((offset - kShpr1) / 4 + 1),
                       [this, firstException, configurable] {
                         std::uint32_t value = 0;
                         for (int i = 0; i < 4; ++i) {
                           if (configurable(firstException + i)) {
                             value |= std::uint32_t{exceptions_.priorityByte(firstException + i)} << (8 * i);
                           }
                         }
                         return value;
                       },
                       [this, firstException, configurable](std::uint32_t value, std::uint32_t mask) {
                         for (int i = 0; i < 4; ++i) {
                           // A byte write to the top of SHPR3 has mask 0xFF000000 and passes only
                           // for i = 3, exception 12 + 3 = 15, so setting the SysTick priority
                           // leaves PendSV's alone.
                           if (((mask >> (8 * i)) & 0xFFU) == 0 || !configurable(firstException + i))
                             continue;
                           exceptions_.setPriorityByte(firstException + i,
                                                       static_cast<std::uint8_t>(value >> (8 * i)));
                         }
                       }});
}

// Nothing of ICSR is stored: each read puts it together from the exception controller's present
// state, and reading changes none of it.
std::uint32_t SystemControl::readIcsr() const {
  const int active = exceptions_.activeException();
  std::uint32_t value = static_cast<std::uint32_t>(active) & SCB_ICSR::VECTACTIVE_Msk;
  // Holds at depth 0 and 1, when no second active exception lies beneath the current one.
  if (exceptions_.nestingDepth() <= 1) value |= SCB_ICSR::RETTOBASE;
  // If next() has nothing to offer, VECTPENDING stays 0, which stands for no exception.
  if (const auto next = exceptions_.next())
    value |= (static_cast<std::uint32_t>(*next) << SCB_ICSR::VECTPENDING_Pos) & SCB_ICSR::VECTPENDING_Msk;
  if (exceptions_.anyIrqPending()) value |= SCB_ICSR::ISRPENDING;
  if (exceptions_.pending(ExceptionController::kSysTick)) value |= SCB_ICSR::PENDSTSET;
  if (exceptions_.pending(ExceptionController::kPendSv)) value |= SCB_ICSR::PENDSVSET;
  if (exceptions_.pending(ExceptionController::kNmi)) value |= SCB_ICSR::NMIPENDSET;
  return value;
}

// Only ones act, and the status fields in the written value are ignored. Each clear comes before
// its set, so a write with both bits leaves the exception pending. NMI has a set bit but no clear
// bit.
void SystemControl::writeIcsr(std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t bits = value & mask;
  if ((bits & SCB_ICSR::PENDSTCLR) != 0) exceptions_.clearPending(ExceptionController::kSysTick);
  if ((bits & SCB_ICSR::PENDSTSET) != 0) exceptions_.setPending(ExceptionController::kSysTick);
  if ((bits & SCB_ICSR::PENDSVCLR) != 0) exceptions_.clearPending(ExceptionController::kPendSv);
  if ((bits & SCB_ICSR::PENDSVSET) != 0) exceptions_.setPending(ExceptionController::kPendSv);
  if ((bits & SCB_ICSR::NMIPENDSET) != 0) exceptions_.setPending(ExceptionController::kNmi);
}

void SystemControl::writeAircr(std::uint32_t value, std::uint32_t mask) {
  // Without the key in the same write the register ignores it (PM0214 4.4.5).
  if ((mask & SCB_AIRCR::VECTKEY_Msk) != SCB_AIRCR::VECTKEY_Msk ||
      (value & SCB_AIRCR::VECTKEY_Msk) != SCB_AIRCR::VECTKEY) {
    // The message takes 55 characters and the terminator, so it fits; a longer text would be cut
    // off by snprintf, not overrun the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "a write to SCB AIRCR without VECTKEY 0x%04X was ignored",
                  SCB_AIRCR::VECTKEY >> SCB_AIRCR::VECTKEY_Pos);
    diagnostics_.note(text);
    // A missing key is no error on the chip, so the run goes on with the grouping unchanged and
    // only a note left. A write that covers just the lower half ends here too, since its mask
    // misses the key.
    return;
  }
  // Refused requests throw before the grouping is touched, so such a write has no partial effect.
  if ((value & SCB_AIRCR::SYSRESETREQ) != 0)
    throw AccessError("a system reset request (AIRCR.SYSRESETREQ) is not modelled");
  if ((value & (SCB_AIRCR::VECTRESET | SCB_AIRCR::VECTCLRACTIVE)) != 0)
    throw AccessError("AIRCR.VECTRESET and VECTCLRACTIVE are for debuggers only");
  // For 0x05FA0300 the key matches and the field gives grouping 3. The exception controller holds
  // the grouping, and AIRCR reads it back from there.
  exceptions_.setPriorityGrouping((value & SCB_AIRCR::PRIGROUP_Msk) >> SCB_AIRCR::PRIGROUP_Pos);
}

std::uint32_t SystemControl::readShcsr() const {
  std::uint32_t value = shcsrEnables_;
  // The active bits are looked up afresh on each read and added to the stored enables, so they
  // follow handler entry and return without any call to this class.
  auto bit = [&](int exception, std::uint32_t activeBit) {
    if (exceptions_.active(exception)) value |= activeBit;
  };
  bit(ExceptionController::kMemManage, SCB_SHCSR::MEMFAULTACT);
  bit(ExceptionController::kBusFault, SCB_SHCSR::BUSFAULTACT);
  bit(ExceptionController::kUsageFault, SCB_SHCSR::USGFAULTACT);
  bit(ExceptionController::kSvCall, SCB_SHCSR::SVCALLACT);
  bit(ExceptionController::kDebugMonitor, SCB_SHCSR::MONITORACT);
  bit(ExceptionController::kPendSv, SCB_SHCSR::PENDSVACT);
  bit(ExceptionController::kSysTick, SCB_SHCSR::SYSTICKACT);
  return value;
}

void SystemControl::archive(state::Archive& archive) {
  // Loading fills the fields without running the write handlers. Priorities, enables, pending bits
  // and the timer's count are not covered here: they belong to the exception controller and the
  // timer, which have to be restored along with this block to match shcsrEnables_.
  archive(actlr_, vtor_, scr_, ccr_, shcsrEnables_, cpacr_, fpccr_, fpcar_);
}

}  // namespace soc
