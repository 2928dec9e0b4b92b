#include "SystemControl.h"

#include "MemoryMap.h"

namespace emu {
namespace {

constexpr std::uint32_t kCpuId = 0x410FC241U;  // Cortex-M4 r0p1 (PM0214 4.4.1)
constexpr std::uint32_t kVectKey = 0x05FAU;
constexpr std::uint32_t kVectKeyStat = 0xFA05U;
constexpr std::uint32_t kCcrStkAlign = 1U << 9;
constexpr std::uint32_t kScrSleepOnExit = 1U << 1;
constexpr std::uint32_t kScrSleepDeep = 1U << 2;
constexpr std::uint32_t kScrSevOnPend = 1U << 4;
constexpr std::uint32_t kFpccrAspen = 1U << 31;
constexpr std::uint32_t kFpccrLspen = 1U << 30;
// IRQ numbers that exist: three words of enable and pending bits.
constexpr int kIrqWords = (ExceptionController::kIrqCount + 31) / 32;

}  // namespace

SystemControl::SystemControl(ExceptionController& exceptions, SysTick& sysTick, Diagnostics& diagnostics)
    : Peripheral("SCS", kSystemControlSpace.base, kSystemControlSpace.size),
      exceptions_(exceptions),
      sysTick_(sysTick),
      diagnostics_(diagnostics) {
  auto& r = registers();
  r.readOnly(0x004, "ICTR", [] { return static_cast<std::uint32_t>(kIrqWords - 1); });
  r.storage(0x008, "ACTLR", actlr_, 0x00000307U);
  r.define(0x010, Register{"STK_CTRL", [this] { return sysTick_.readCtrl(); },
                           [this](std::uint32_t value, std::uint32_t mask) {
                             sysTick_.writeCtrl((sysTick_.ctrl() & ~mask) | (value & mask));
                           },
                           true});
  r.define(0x014, Register{"STK_LOAD", [this] { return sysTick_.load(); },
                           [this](std::uint32_t value, std::uint32_t mask) {
                             sysTick_.writeLoad((sysTick_.load() & ~mask) | (value & mask));
                           }});
  r.define(0x018, Register{"STK_VAL", [this] { return sysTick_.readVal(); },
                           [this](std::uint32_t, std::uint32_t) { sysTick_.writeVal(); }, true});
  defineNvic();
  defineScb();
}

bool SystemControl::fpuAccessGranted() const {
  const std::uint32_t cp10 = (cpacr_ >> 20) & 3U;
  const std::uint32_t cp11 = (cpacr_ >> 22) & 3U;
  return cp10 != 0 && cp10 != 2 && cp11 != 0 && cp11 != 2;
}

void SystemControl::defineNvic() {
  auto& r = registers();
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
    r.define(0x100 + offset,
             Register{"NVIC_ISER" + index, [this, word] { return exceptions_.enabledWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) { exceptions_.setIrqEnabled(irq, true); });
                      }});
    r.define(0x180 + offset,
             Register{"NVIC_ICER" + index, [this, word] { return exceptions_.enabledWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) { exceptions_.setIrqEnabled(irq, false); });
                      }});
    r.define(0x200 + offset,
             Register{"NVIC_ISPR" + index, [this, word] { return exceptions_.pendingWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) {
                          exceptions_.setPending(ExceptionController::irqException(irq));
                        });
                      },
                      true});
    r.define(0x280 + offset,
             Register{"NVIC_ICPR" + index, [this, word] { return exceptions_.pendingWord(word); },
                      [this, forEachIrq](std::uint32_t value, std::uint32_t mask) {
                        forEachIrq(value & mask, [this](int irq) {
                          exceptions_.clearPending(ExceptionController::irqException(irq));
                        });
                      },
                      true});
    r.readOnly(
        0x300 + offset, "NVIC_IABR" + index, [this, word] { return exceptions_.activeWord(word); }, true);
  }
  // One priority byte per line, four lines a word (PM0214 4.3.7).
  for (std::uint32_t offset = 0; offset < 240; offset += 4) {
    const int firstIrq = static_cast<int>(offset);
    r.define(
        0x400 + offset,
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
                     exceptions_.setPriorityByte(ExceptionController::irqException(irq),
                                                 static_cast<std::uint8_t>(value >> (8 * i)));
                   }
                 }});
  }
  r.define(0xF00, Register{"STIR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                             const int irq = static_cast<int>(value & mask & 0x1FFU);
                             if (irq < ExceptionController::kIrqCount) {
                               exceptions_.setPending(ExceptionController::irqException(irq));
                             }
                           }});
}

void SystemControl::defineScb() {
  auto& r = registers();
  r.readOnly(0xD00, "CPUID", [] { return kCpuId; });
  r.define(0xD04,
           Register{"ICSR", [this] { return readIcsr(); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeIcsr(value, mask); }, true});
  r.storage(0xD08, "VTOR", vtor_, 0x3FFFFE00U);
  r.define(0xD0C,
           Register{"AIRCR", [this] { return (kVectKeyStat << 16) | (exceptions_.priorityGrouping() << 8); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeAircr(value, mask); }});
  r.define(0xD10, Register{"SCR", [this] { return scr_; },
                           [this](std::uint32_t value, std::uint32_t mask) {
                             std::uint32_t next = scr_;
                             writeBits(next, value, mask, kScrSleepOnExit | kScrSleepDeep | kScrSevOnPend);
                             if ((next & kScrSleepOnExit) != 0)
                               throw AccessError("sleep-on-exit (SCR.SLEEPONEXIT) is not modelled");
                             if ((next & kScrSleepDeep) != 0)
                               throw AccessError("deep sleep (SCR.SLEEPDEEP) is not modelled");
                             scr_ = next;
                           }});
  r.define(0xD14, Register{"CCR", [this] { return ccr_; },
                           [this](std::uint32_t value, std::uint32_t mask) {
                             std::uint32_t next = ccr_;
                             writeBits(next, value, mask, 0x0000031BU);
                             if (next != kCcrStkAlign) {
                               throw AccessError(
                                   "only the reset configuration of CCR (8-byte stack alignment, no "
                                   "traps) is modelled");
                             }
                           }});
  defineShpr(0xD18, 4);
  defineShpr(0xD1C, 8);
  defineShpr(0xD20, 12);
  r.define(0xD24, Register{"SHCSR", [this] { return readShcsr(); },
                           [this](std::uint32_t value, std::uint32_t mask) {
                             writeBits(shcsrEnables_, value, mask, 0x00070000U);
                             exceptions_.setFaultHandlerEnabled(ExceptionController::kMemManage,
                                                                (shcsrEnables_ >> 16) & 1U);
                             exceptions_.setFaultHandlerEnabled(ExceptionController::kBusFault,
                                                                (shcsrEnables_ >> 17) & 1U);
                             exceptions_.setFaultHandlerEnabled(ExceptionController::kUsageFault,
                                                                (shcsrEnables_ >> 18) & 1U);
                           }});
  // No fault is ever recorded: the emulator stops the run at a fault.
  auto zeroStatus = [](std::uint32_t, std::uint32_t) {};
  r.define(0xD28, Register{"CFSR", [] { return 0U; }, zeroStatus});
  r.define(0xD2C, Register{"HFSR", [] { return 0U; }, zeroStatus});
  r.define(0xD34, Register{"MMFAR", [] { return 0U; }, zeroStatus});
  r.define(0xD38, Register{"BFAR", [] { return 0U; }, zeroStatus});
  r.define(0xD3C, Register{"AFSR", [] { return 0U; }, zeroStatus});
  r.storage(0xD88, "CPACR", cpacr_, 0x00F00000U);
  r.define(
      0xF34,
      Register{"FPCCR", [this] { return fpccr_; },
               [this](std::uint32_t value, std::uint32_t mask) {
                 std::uint32_t next = fpccr_;
                 writeBits(next, value, mask, kFpccrAspen | kFpccrLspen);
                 // Lazy stacking changes when the frame is written, not what it holds.
                 if ((next & kFpccrAspen) == 0) {
                   throw AccessError(
                       "turning off the automatic FP context preservation (FPCCR.ASPEN) is not modelled");
                 }
                 fpccr_ = next;
               }});
  r.storage(0xF38, "FPCAR", fpcar_, 0xFFFFFFF8U);
  r.define(0xF3C, Register{"FPDSCR", [] { return 0U; },
                           [](std::uint32_t value, std::uint32_t mask) {
                             if ((value & mask & 0x07C00000U) != 0) {
                               throw AccessError("default FP modes for handlers (FPDSCR) are not modelled");
                             }
                           }});
}

void SystemControl::defineShpr(std::uint32_t offset, int firstException) {
  // Bytes of reserved exceptions read as zero and ignore writes.
  auto configurable = [](int exception) {
    return exception == 4 || exception == 5 || exception == 6 || exception == 11 || exception == 12 ||
           exception == 14 || exception == 15;
  };
  registers().define(
      offset, Register{"SHPR" + std::to_string((offset - 0xD18) / 4 + 1),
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
                           if (((mask >> (8 * i)) & 0xFFU) == 0 || !configurable(firstException + i))
                             continue;
                           exceptions_.setPriorityByte(firstException + i,
                                                       static_cast<std::uint8_t>(value >> (8 * i)));
                         }
                       }});
}

std::uint32_t SystemControl::readIcsr() const {
  const int active = exceptions_.activeException();
  std::uint32_t value = static_cast<std::uint32_t>(active) & 0x1FFU;
  if (exceptions_.nestingDepth() <= 1) value |= 1U << 11;  // RETTOBASE
  if (const auto next = exceptions_.next()) value |= (static_cast<std::uint32_t>(*next) & 0x1FFU) << 12;
  if (exceptions_.anyIrqPending()) value |= 1U << 22;
  if (exceptions_.pending(ExceptionController::kSysTick)) value |= 1U << 26;
  if (exceptions_.pending(ExceptionController::kPendSv)) value |= 1U << 28;
  if (exceptions_.pending(ExceptionController::kNmi)) value |= 1U << 31;
  return value;
}

void SystemControl::writeIcsr(std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t bits = value & mask;
  if ((bits & (1U << 25)) != 0) exceptions_.clearPending(ExceptionController::kSysTick);
  if ((bits & (1U << 26)) != 0) exceptions_.setPending(ExceptionController::kSysTick);
  if ((bits & (1U << 27)) != 0) exceptions_.clearPending(ExceptionController::kPendSv);
  if ((bits & (1U << 28)) != 0) exceptions_.setPending(ExceptionController::kPendSv);
  if ((bits & (1U << 31)) != 0) exceptions_.setPending(ExceptionController::kNmi);
}

void SystemControl::writeAircr(std::uint32_t value, std::uint32_t mask) {
  // Without the key in the same write the register ignores it (PM0214 4.4.5).
  if ((mask >> 16) != 0xFFFFU || (value >> 16) != kVectKey) {
    diagnostics_.note("a write to SCB AIRCR without VECTKEY 0x05FA was ignored");
    return;
  }
  if ((value & (1U << 2)) != 0)
    throw AccessError("a system reset request (AIRCR.SYSRESETREQ) is not modelled");
  if ((value & 3U) != 0) throw AccessError("AIRCR.VECTRESET and VECTCLRACTIVE are for debuggers only");
  exceptions_.setPriorityGrouping((value >> 8) & 7U);
}

std::uint32_t SystemControl::readShcsr() const {
  std::uint32_t value = shcsrEnables_;
  auto bit = [&](int exception, unsigned position) {
    if (exceptions_.active(exception)) value |= 1U << position;
  };
  bit(ExceptionController::kMemManage, 0);
  bit(ExceptionController::kBusFault, 1);
  bit(ExceptionController::kUsageFault, 3);
  bit(ExceptionController::kSvCall, 7);
  bit(ExceptionController::kDebugMonitor, 8);
  bit(ExceptionController::kPendSv, 10);
  bit(ExceptionController::kSysTick, 11);
  return value;
}

}  // namespace emu
