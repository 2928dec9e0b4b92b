/*
 * Turns pin levels into pending interrupts in two steps. The first class keeps which port feeds
 * each of the 16 GPIO lines, with a reverse map from port to lines and a version that moves when
 * the map is rebuilt. The second compares the levels of its watched lines with those of the last
 * look, latches the selected edges and software triggers in pr_, and drives its interrupt outputs
 * from the pending lines that are unmasked.
 */
#include "SyscfgExti.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

namespace {

// Each interrupt output of the EXTI: the lines it gathers, its NVIC input.
struct Output {
  std::uint32_t lines;
  int irq;
};
constexpr std::array<Output, 12> kOutputs = {{{1U << 0, EXTI0_IRQn},
                                              {1U << 1, EXTI1_IRQn},
                                              {1U << 2, EXTI2_IRQn},
                                              {1U << 3, EXTI3_IRQn},
                                              {1U << 4, EXTI4_IRQn},
                                              {0x3E0U, EXTI9_5_IRQn},
                                              {0xFC00U, EXTI15_10_IRQn},
                                              {1U << 16, PVD_IRQn},
                                              {1U << 17, RTC_Alarm_IRQn},
                                              {1U << 18, OTG_FS_WKUP_IRQn},
                                              {1U << 21, TAMP_STAMP_IRQn},
                                              {1U << 22, RTC_WKUP_IRQn}}};

}  // namespace

Syscfg::Syscfg() : Peripheral("SYSCFG", SYSCFG_BASE, kPeripheralBlockSize) {
  auto& r = registers();
  // Booting from the main flash: MEM_MODE 00 maps it at 0.
  r.define(offsetof(SYSCFG_TypeDef, MEMRMP),
           Register{"MEMRMP", [] { return 0U; },
                    [](std::uint32_t value, std::uint32_t mask) {
                      if ((value & mask & SYSCFG_MEMRMP::MEM_MODE_Msk) != 0)
                        throw AccessError("memory remapping (SYSCFG MEMRMP) is not modelled");
                    }});
  r.storage(offsetof(SYSCFG_TypeDef, PMC), "PMC", pmc_, SYSCFG_PMC::ADC1DC2);
  for (std::uint32_t i = 0; i < 4; ++i) {
    r.storage(static_cast<std::uint32_t>(offsetof(SYSCFG_TypeDef, EXTICR) + 4 * i),
              "EXTICR" + std::to_string(i + 1), exticr_[i], SYSCFG_EXTICR::WRITABLE_Msk,
              [this] { sourcesChanged(); });
  }
  // With EXTICR all zero, every line starts on port 0, so linesFrom_[0] becomes 0xFFFF.
  sourcesChanged();
  // The compensation cell is ready as soon as it is powered.
  r.define(
      offsetof(SYSCFG_TypeDef, CMPCR),
      Register{"CMPCR",
               [this] { return cmpcr_ | ((cmpcr_ & SYSCFG_CMPCR::CMP_PD) != 0 ? SYSCFG_CMPCR::READY : 0U); },
               [this](std::uint32_t value, std::uint32_t mask) {
                 writeBits(cmpcr_, value, mask, SYSCFG_CMPCR::CMP_PD);
               }});
}

void Syscfg::sourcesChanged() {
  linesFrom_ = {};
  for (unsigned line = 0; line < 16; ++line) linesFrom_[lineSource(line)] |= 1U << line;
  ++sourcesVersion_;
}

void Syscfg::reset() {
  pmc_ = 0;
  exticr_ = {};
  sourcesChanged();
  cmpcr_ = 0;
}

Exti::Exti(ExceptionController& exceptions, std::function<std::uint32_t(std::uint32_t)> lineLevels)
    : Peripheral("EXTI", EXTI_BASE, kPeripheralBlockSize), lineLevels_(std::move(lineLevels)) {
  static_assert(kOutputs.size() == std::tuple_size<decltype(irqs_)>::value);
  for (std::size_t i = 0; i < kOutputs.size(); ++i) irqs_[i].connect(exceptions, kOutputs[i].irq);
  auto& r = registers();
  // A mask change can switch outputs on or off for lines already pending, and a newly watched line
  // needs its level read, so both steps follow each write.
  auto changed = [this] {
    updateIrqs();
    sample();
  };
  r.storage(offsetof(EXTI_TypeDef, IMR), "IMR", imr_, kLines, changed);
  r.storage(offsetof(EXTI_TypeDef, EMR), "EMR", emr_, kLines, changed);
  r.storage(offsetof(EXTI_TypeDef, RTSR), "RTSR", rtsr_, kLines, changed);
  r.storage(offsetof(EXTI_TypeDef, FTSR), "FTSR", ftsr_, kLines, changed);
  r.define(offsetof(EXTI_TypeDef, SWIER),
           Register{"SWIER", [] { return 0U; },
                    [this](std::uint32_t value, std::uint32_t mask) { raise(value & mask & kLines); }});
  r.define(offsetof(EXTI_TypeDef, PR), Register{"PR", [this] { return pr_; },
                                                [this](std::uint32_t value, std::uint32_t mask) {
                                                  clearOnOne(pr_, value, mask, kLines);
                                                  updateIrqs();
                                                },
                                                true});
}

void Exti::sample(std::uint32_t lines) {
  if (!watching()) return;
  const std::uint32_t watched = watchedLines();
  lines &= watched;
  const std::uint32_t levels = (levels_ & watched & ~lines) | (lines != 0 ? lineLevels_(lines) & lines : 0U);
  const std::uint32_t rising = levels & ~levels_ & rtsr_;
  // A line that is no longer watched may look like a fall here, but pends nothing: either its FTSR
  // bit is off, or raise drops it for its IMR bit.
  const std::uint32_t falling = ~levels & levels_ & ftsr_ & 0xFFFFU;
  levels_ = levels;
  raise(rising | falling);
}

void Exti::raise(std::uint32_t lines) {
  // Masked lines are never latched, and a line already pending needs no second update.
  if ((lines & imr_ & ~pr_) == 0) return;
  pr_ |= lines & imr_;
  updateIrqs();
}

void Exti::updateIrqs() {
  const std::uint32_t active = pr_ & imr_;
  for (std::size_t i = 0; i < kOutputs.size(); ++i) irqs_[i].set((active & kOutputs[i].lines) != 0);
}

void Syscfg::archive(state::Archive& archive) {
  // The reverse map and version are stored too, since loading exticr_ does not run sourcesChanged.
  archive(linesFrom_, sourcesVersion_, pmc_, exticr_, cmpcr_);
}

void Exti::archive(state::Archive& archive) {
  archive(irqs_, imr_, emr_, rtsr_, ftsr_, pr_, levels_);
}

}  // namespace soc
