/*
 * Derives the chip's clock tree from the RCC registers and passes resets on to the attached
 * blocks. Writes to CR and CFGR store their bits and end in update(), which settles the system
 * clock source, computes the frequencies, checks them against the flash and regulator limits and
 * tells the listeners if one changed. The PLL works from pllActive_, a copy of PLLCFGR taken when
 * it starts. BDCR and CSR feed the RTC clock, which is worked out separately.
 */
#include "Rcc.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// RCC_CR (RM0383 6.3.1).
constexpr std::uint32_t kHsiCal = 0x5CU << RCC_CR::HSICAL_Pos;  // factory trimming, any value
// The ready flags are left out, since readCr() derives them from the enable bits and pllRunning_.
constexpr std::uint32_t kCrWritable = RCC_CR::HSION | RCC_CR::HSITRIM_Msk | RCC_CR::HSEON | RCC_CR::HSEBYP |
                                      RCC_CR::CSSON | RCC_CR::PLLON | RCC_CR::PLLI2SON;
// BDRST is missing because writeBdcr() acts on it without storing it, and LSERDY because
// readBdcr() computes it.
constexpr std::uint32_t kBdcrWritable =
    RCC_BDCR::LSEON | RCC_BDCR::LSEBYP | RCC_BDCR::LSEMOD | RCC_BDCR::RTCSEL_Msk | RCC_BDCR::RTCEN;

// Indexed by bus. The constructor casts the index to Bus, so these tables, the offset tables and
// the enumeration must keep one order.
constexpr std::array<std::uint32_t, 4> kResetWritable = {RCC_AHB1ENR::WRITABLE_Msk, RCC_AHB2ENR::WRITABLE_Msk,
                                                         RCC_APB1ENR::WRITABLE_Msk,
                                                         RCC_APB2ENR::WRITABLE_Msk};
constexpr std::array<std::uint32_t, 4> kEnableWritable = kResetWritable;
constexpr std::array<const char*, 4> kBusNames = {"AHB1", "AHB2", "APB1", "APB2"};

std::uint32_t ahbDivider(std::uint32_t hpre) {
  // Codes 8 to 11 give 2, 4, 8 and 16; codes 12 to 15 give 64, 128, 256 and 512. There is no
  // division by 32.
  return hpre < 8 ? 1U : (hpre < 12 ? 2U << (hpre - 8) : 64U << (hpre - 12));
}
std::uint32_t apbDivider(std::uint32_t ppre) {
  // Codes 4 to 7 give 2, 4, 8 and 16; lower codes do not divide.
  return ppre < 4 ? 1U : 2U << (ppre - 4);
}

std::string mhz(std::uint64_t hz) {
  // Rounds to the nearest tenth: 10,500,000 Hz becomes 105 tenths and prints as "10.5 MHz", while
  // 84,000,000 Hz prints as "84 MHz".
  const std::uint64_t tenths = (hz + 50'000U) / 100'000U;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " MHz";
}

}  // namespace

Rcc::Rcc(Pwr& pwr, const FlashInterface& flash, Diagnostics& diagnostics, bool lseFault)
    : Peripheral("RCC", RCC_BASE, kPeripheralBlockSize),
      pwr_(pwr),
      flash_(flash),
      diagnostics_(diagnostics),
      lseFault_(lseFault) {
  auto& r = registers();
  r.define(offsetof(RCC_TypeDef, CR),
           Register{"CR", [this] { return readCr(); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr(value, mask); }});
  // Has no follow-up on a write, because new settings count only when writeCr() next starts the
  // PLL.
  r.storage(offsetof(RCC_TypeDef, PLLCFGR), "PLLCFGR", pllcfgr_,
            RCC_PLLCFGR::PLLM_Msk | RCC_PLLCFGR::PLLN_Msk | RCC_PLLCFGR::PLLP_Msk | RCC_PLLCFGR::PLLSRC |
                RCC_PLLCFGR::PLLQ_Msk);
  r.define(offsetof(RCC_TypeDef, CFGR),
           Register{"CFGR", [this] { return cfgr_ | (sws_ << RCC_CFGR::SWS_Pos); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCfgr(value, mask); }});
  r.define(offsetof(RCC_TypeDef, CIR),
           Register{"CIR", [] { return 0U; },
                    [](std::uint32_t value, std::uint32_t mask) {
                      // Only enabling an interrupt is refused; other writes, such as clearing
                      // flags, pass without effect.
                      if ((value & mask & RCC_CIR::RDYIE_Msk) != 0) {
                        throw AccessError("the clock-ready interrupts (RCC CIR) are not modelled");
                      }
                    }});
  const std::array<std::uint32_t, 4> resetOffsets = {
      offsetof(RCC_TypeDef, AHB1RSTR), offsetof(RCC_TypeDef, AHB2RSTR), offsetof(RCC_TypeDef, APB1RSTR),
      offsetof(RCC_TypeDef, APB2RSTR)};
  const std::array<std::uint32_t, 4> enableOffsets = {
      offsetof(RCC_TypeDef, AHB1ENR), offsetof(RCC_TypeDef, AHB2ENR), offsetof(RCC_TypeDef, APB1ENR),
      offsetof(RCC_TypeDef, APB2ENR)};
  const std::array<std::uint32_t, 4> lowPowerOffsets = {
      offsetof(RCC_TypeDef, AHB1LPENR), offsetof(RCC_TypeDef, AHB2LPENR), offsetof(RCC_TypeDef, APB1LPENR),
      offsetof(RCC_TypeDef, APB2LPENR)};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto bus = static_cast<Bus>(i);
    const std::string name = kBusNames[i];
    // `i` and `bus` are captured by value, as the handlers run long after the loop has ended.
    r.define(resetOffsets[i], Register{name + "RSTR", [this, i] { return resets_[i]; },
                                       [this, bus, i](std::uint32_t value, std::uint32_t mask) {
                                         writeReset(bus, resets_[i], value, mask, kResetWritable[i]);
                                       }});
    // These cells are what enableRegister() hands out, so a write here opens or closes the clock
    // gate of each block that watches the cell.
    r.storage(enableOffsets[i], name + "ENR", enables_[i], kEnableWritable[i]);
    r.storage(lowPowerOffsets[i], name + "LPENR", lowPower_[i], 0xFFFFFFFFU);
  }
  r.define(offsetof(RCC_TypeDef, BDCR),
           Register{"BDCR", [this] { return readBdcr(); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeBdcr(value, mask); }});
  r.define(offsetof(RCC_TypeDef, CSR),
           Register{"CSR", [this] { return csr_ | ((csr_ & RCC_CSR::LSION) != 0 ? RCC_CSR::LSIRDY : 0U); },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      // Only LSION is stored. RMVF acts once, clearing the reset flags, and does
                      // not stay set.
                      writeBits(csr_, value, mask, RCC_CSR::LSION);
                      if ((value & mask & RCC_CSR::RMVF) != 0) csr_ &= ~RCC_CSR::RESET_FLAGS_Msk;
                      updateRtcClock();
                    }});
  r.storage(offsetof(RCC_TypeDef, SSCGR), "SSCGR", sscgr_, RCC_SSCGR::WRITABLE_Msk, [this] {
    if ((sscgr_ & RCC_SSCGR::SSCGEN) != 0)
      throw AccessError("spread-spectrum clocking (RCC SSCGR.SSCGEN) is not modelled");
  });
  r.storage(offsetof(RCC_TypeDef, PLLI2SCFGR), "PLLI2SCFGR", plli2scfgr_, RCC_PLLI2SCFGR::WRITABLE_Msk);
  r.storage(offsetof(RCC_TypeDef, DCKCFGR), "DCKCFGR", dckcfgr_, RCC_DCKCFGR::TIMPRE, [this] {
    if ((dckcfgr_ & RCC_DCKCFGR::TIMPRE) != 0)
      throw AccessError("the timer clock prescaler selection (DCKCFGR.TIMPRE) is not modelled");
  });
  // Fills clocks_ for the first time. It asks pwr_ and flash_ for their limits, so both must be
  // built before this object.
  update();
}

const std::uint32_t& Rcc::enableRegister(Bus bus) const {
  // A reference, so that a holder sees later writes; it is valid as long as this object.
  return enables_[static_cast<std::size_t>(bus)];
}

void Rcc::addResetLine(Bus bus, std::uint32_t bit, Peripheral& peripheral) {
  resetLines_.push_back(ResetLine{bus, bit, &peripheral});
}

std::uint32_t Rcc::readCr() const {
  std::uint32_t value = cr_ | kHsiCal;
  if ((cr_ & RCC_CR::HSION) != 0) value |= RCC_CR::HSIRDY;
  if ((cr_ & RCC_CR::HSEON) != 0) value |= RCC_CR::HSERDY;
  if (pllRunning_) value |= RCC_CR::PLLRDY;
  if ((cr_ & RCC_CR::PLLI2SON) != 0) value |= RCC_CR::PLLI2SRDY;
  return value;
}

void Rcc::writeCr(std::uint32_t value, std::uint32_t mask) {
  // Worked out in a copy, because the rules below compare the new value with the old one.
  std::uint32_t next = cr_;
  writeBits(next, value, mask, kCrWritable);
  // The clock that runs the system cannot be stopped (RM0383 6.3.1).
  const bool pllFromHse = (pllActive_ & RCC_PLLCFGR::PLLSRC) != 0;
  // Uses the source the PLL started with, not the present PLLCFGR. With the system on a PLL fed by
  // the HSE, a write that clears HSION, HSEON and PLLON stops only the HSI.
  const bool hsiInUse = sws_ == RCC_CFGR::SW_HSI || (sws_ == RCC_CFGR::SW_PLL && !pllFromHse);
  const bool hseInUse = sws_ == RCC_CFGR::SW_HSE || (sws_ == RCC_CFGR::SW_PLL && pllFromHse);
  if (hsiInUse) next |= RCC_CR::HSION;
  if (hseInUse) next |= RCC_CR::HSEON;
  if (sws_ == RCC_CFGR::SW_PLL) next |= RCC_CR::PLLON;
  // HSEBYP can change only while the HSE is off.
  if ((cr_ & RCC_CR::HSEON) != 0 && ((next ^ cr_) & RCC_CR::HSEBYP) != 0)
    next = (next & ~RCC_CR::HSEBYP) | (cr_ & RCC_CR::HSEBYP);
  cr_ = next;
  const bool pllWanted = (cr_ & RCC_CR::PLLON) != 0;
  if (pllWanted && !pllRunning_) {
    // Latched at the start, so writing PLLCFGR while the PLL runs leaves the frequency alone until
    // the PLL is stopped and started again. checkPllRanges() reads this copy and must come after
    // it.
    pllActive_ = pllcfgr_;
    pllRunning_ = true;
    checkPllRanges();
    // Puts the VOS value in force before update() compares HCLK with the regulator's limit.
    pwr_.pllStarted();
  } else if (!pllWanted && pllRunning_) {
    pllRunning_ = false;
    pwr_.pllStopped();
  }
  // A source that has just become ready may complete a switch that CFGR.SW asked for earlier.
  update();
}

void Rcc::writeCfgr(std::uint32_t value, std::uint32_t mask) {
  // The MCO settings are kept; nothing on the board uses those outputs.
  writeBits(cfgr_, value, mask, ~(RCC_CFGR::SWS_Msk | RCC_CFGR::RESERVED_Msk));
  update();
}

// The HSI and HSE count as ready as soon as they are enabled; no start-up time passes.
bool Rcc::sourceReady(std::uint32_t source) const {
  switch (source) {
    case RCC_CFGR::SW_HSI:
      return (cr_ & RCC_CR::HSION) != 0;
    case RCC_CFGR::SW_HSE:
      return (cr_ & RCC_CR::HSEON) != 0;
    case RCC_CFGR::SW_PLL:
      return pllRunning_;
    default:
      return false;
  }
}

std::uint32_t Rcc::sourceHz(std::uint32_t source) const {
  switch (source) {
    case RCC_CFGR::SW_HSE:
      return kHseHz;
    case RCC_CFGR::SW_PLL: {
      const std::uint32_t m = (pllActive_ & RCC_PLLCFGR::PLLM_Msk) >> RCC_PLLCFGR::PLLM_Pos;
      const std::uint32_t n = (pllActive_ & RCC_PLLCFGR::PLLN_Msk) >> RCC_PLLCFGR::PLLN_Pos;
      // The field holds 0 to 3 for a division by 2, 4, 6 or 8.
      const std::uint32_t p = (((pllActive_ & RCC_PLLCFGR::PLLP_Msk) >> RCC_PLLCFGR::PLLP_Pos) + 1U) * 2U;
      // 64 bits wide, because the product with PLLN can pass 32 bits: 16 MHz times 336 is
      // 5,376,000,000. Divided by a PLLM of 16 and a PLLP of 4 that makes 84 MHz.
      const std::uint64_t input = (pllActive_ & RCC_PLLCFGR::PLLSRC) != 0 ? kHseHz : kHsiHz;
      // Keeps a PLLM of 0 from dividing by zero; such settings count as the HSI frequency.
      if (m < 2 || n < 2) return kHsiHz;
      return static_cast<std::uint32_t>(input * n / m / p);
    }
    default:
      return kHsiHz;
  }
}

void Rcc::update() {
  // The switch completes once the selected source is ready (RM0383 6.3.3).
  const std::uint32_t sw = (cfgr_ & RCC_CFGR::SW_Msk) >> RCC_CFGR::SW_Pos;
  // If the source is not ready, sws_ keeps the old one and the system goes on running from it.
  if (sw != 3 && sourceReady(sw)) sws_ = sw;

  ClockFrequencies next;
  next.sysclk = sourceHz(sws_);
  next.hclk = next.sysclk / ahbDivider((cfgr_ & RCC_CFGR::HPRE_Msk) >> RCC_CFGR::HPRE_Pos);
  const std::uint32_t ppre1 = (cfgr_ & RCC_CFGR::PPRE1_Msk) >> RCC_CFGR::PPRE1_Pos;
  const std::uint32_t ppre2 = (cfgr_ & RCC_CFGR::PPRE2_Msk) >> RCC_CFGR::PPRE2_Pos;
  next.pclk1 = next.hclk / apbDivider(ppre1);
  next.pclk2 = next.hclk / apbDivider(ppre2);
  // Timers run at twice an APB clock that is divided (RM0383 6.2).
  next.apb1Timers = apbDivider(ppre1) == 1 ? next.pclk1 : next.pclk1 * 2;
  next.apb2Timers = apbDivider(ppre2) == 1 ? next.pclk2 : next.pclk2 * 2;

  // Has to be compared before clocks_ takes the new values.
  const bool changed = next.sysclk != clocks_.sysclk || next.hclk != clocks_.hclk ||
                       next.pclk1 != clocks_.pclk1 || next.pclk2 != clocks_.pclk2 ||
                       next.apb1Timers != clocks_.apb1Timers || next.apb2Timers != clocks_.apb2Timers;
  clocks_ = next;
  hclk_.set(clocks_.hclk);
  pclk2_.set(clocks_.pclk2);
  apb2Timers_.set(clocks_.apb2Timers);
  updateRtcClock();  // the HSE may have stopped or RTCPRE changed
  // Throws when the wait states are too few, so firmware must raise FLASH ACR.LATENCY before it
  // raises HCLK. The notes and listeners below are then not reached.
  checkFlashLatency();
  if (clocks_.hclk > pwr_.maxHclk() && !warnedVos_) {
    // Noted once; the flag is archived, so a restored machine does not repeat the note.
    warnedVos_ = true;
    diagnostics_.note("HCLK " + mhz(clocks_.hclk) +
                      " exceeds the regulator's voltage scale (PWR CR.VOS), good for " + mhz(pwr_.maxHclk()));
  }
  if ((clocks_.sysclk > RCC_LIMITS::SYSCLK_MAX_HZ || clocks_.pclk1 > RCC_LIMITS::PCLK1_MAX_HZ ||
       clocks_.pclk2 > RCC_LIMITS::PCLK2_MAX_HZ) &&
      !warnedBuses_) {
    warnedBuses_ = true;
    diagnostics_.note("clocks beyond the chip's limits (SYSCLK " + mhz(RCC_LIMITS::SYSCLK_MAX_HZ) +
                      ", APB1 " + mhz(RCC_LIMITS::PCLK1_MAX_HZ) + ", APB2 " + mhz(RCC_LIMITS::PCLK2_MAX_HZ) +
                      "): SYSCLK " + mhz(clocks_.sysclk) + ", APB1 " + mhz(clocks_.pclk1) + ", APB2 " +
                      mhz(clocks_.pclk2));
  }
  if (changed) {
    // Run last, so that a listener finds every frequency, the RTC clock included, already up to
    // date.
    for (auto& listener : listeners_) listener();
  }
}

void Rcc::checkPllRanges() {
  namespace F = RCC_PLLCFGR;
  const std::uint32_t m = (pllActive_ & F::PLLM_Msk) >> F::PLLM_Pos;
  const std::uint32_t n = (pllActive_ & F::PLLN_Msk) >> F::PLLN_Pos;
  const std::uint32_t q = (pllActive_ & F::PLLQ_Msk) >> F::PLLQ_Pos;
  const std::uint64_t input = (pllActive_ & F::PLLSRC) != 0 ? kHseHz : kHsiHz;
  std::string faults;
  // Joins the faults with commas, so one start of the PLL gives at most one note.
  auto fault = [&faults](const std::string& text) { faults += (faults.empty() ? "" : ", ") + text; };
  if (m < F::PLLM_MIN || m > F::PLLM_MAX) {
    fault("PLLM " + std::to_string(m) + " (" + std::to_string(F::PLLM_MIN) + " to " +
          std::to_string(F::PLLM_MAX) + ")");
  }
  if (n < F::PLLN_MIN || n > F::PLLN_MAX) {
    fault("PLLN " + std::to_string(n) + " (" + std::to_string(F::PLLN_MIN) + " to " +
          std::to_string(F::PLLN_MAX) + ")");
  }
  if (q < F::PLLQ_MIN || q > F::PLLQ_MAX) {
    fault("PLLQ " + std::to_string(q) + " (" + std::to_string(F::PLLQ_MIN) + " to " +
          std::to_string(F::PLLQ_MAX) + ")");
  }
  // The VCO figures need a division by PLLM, so they are skipped when it is 0.
  if (m != 0) {
    const std::uint64_t vcoIn = input / m;
    if (vcoIn < F::VCO_INPUT_MIN_HZ || vcoIn > F::VCO_INPUT_MAX_HZ) {
      fault("VCO input " + mhz(vcoIn) + " (" + mhz(F::VCO_INPUT_MIN_HZ) + " to " + mhz(F::VCO_INPUT_MAX_HZ) +
            ")");
    }
    // With a 16 MHz input, PLLM 16 and PLLN 336, the VCO takes in 1 MHz and puts out 336 MHz; PLLP
    // is not part of this check.
    const std::uint64_t vcoOut = vcoIn * n;
    if (vcoOut < F::VCO_OUTPUT_MIN_HZ || vcoOut > F::VCO_OUTPUT_MAX_HZ) {
      fault("VCO output " + mhz(vcoOut) + " (" + mhz(F::VCO_OUTPUT_MIN_HZ) + " to " +
            mhz(F::VCO_OUTPUT_MAX_HZ) + ")");
    }
  }
  if (!faults.empty()) {
    diagnostics_.note("the PLL started with settings outside the chip's ranges (RCC PLLCFGR): " + faults);
  }
}

void Rcc::checkFlashLatency() const {
  const std::uint32_t needed = FlashInterface::latencyNeeded(clocks_.hclk);
  // More wait states than needed are accepted.
  if (flash_.latency() < needed) {
    throw AccessError("HCLK " + mhz(clocks_.hclk) + " needs " + std::to_string(needed) +
                      " flash wait states but FLASH ACR.LATENCY is " + std::to_string(flash_.latency()) +
                      ": the chip would fetch corrupt instructions");
  }
}

std::uint32_t Rcc::readBdcr() const {
  std::uint32_t value = bdcr_;
  // Ready follows LSEON at once, or never comes when lseFault_ is set, which lets firmware meet a
  // crystal that does not start.
  if ((bdcr_ & RCC_BDCR::LSEON) != 0 && !lseFault_) value |= RCC_BDCR::LSERDY;
  return value;
}

void Rcc::writeBdcr(std::uint32_t value, std::uint32_t mask) {
  // The backup domain takes writes only with PWR CR.DBP set (RM0383 5.1.2).
  if (!pwr_.backupWritable()) {
    diagnostics_.note(
        "a write to RCC BDCR was ignored: the backup domain is write-protected (PWR CR.DBP = 0)");
    return;
  }
  // Wins over all other bits of the same write, which are dropped. RTCSEL is 0 by the time
  // updateRtcClock() runs, and the callback comes last so that it sees the cleared state.
  if ((value & mask & RCC_BDCR::BDRST) != 0) {
    bdcr_ = 0;  // the whole backup domain, RTC included, back to reset
    updateRtcClock();
    if (backupReset_) backupReset_();
    return;
  }
  std::uint32_t next = bdcr_;
  writeBits(next, value, mask, kBdcrWritable);
  // RTCSEL is set once; only a backup domain reset frees it.
  if ((bdcr_ & RCC_BDCR::RTCSEL_Msk) != 0 && ((next ^ bdcr_) & RCC_BDCR::RTCSEL_Msk) != 0) {
    diagnostics_.note(
        "a change of RCC BDCR.RTCSEL was ignored: the RTC clock is chosen once per backup domain reset");
    // The first choice, from 0 to 1 say, is taken; a later change from 1 to 2 keeps 1. The other
    // bits of the write still count.
    next = (next & ~RCC_BDCR::RTCSEL_Msk) | (bdcr_ & RCC_BDCR::RTCSEL_Msk);
  }
  bdcr_ = next;
  updateRtcClock();
}

void Rcc::writeReset(Bus bus, std::uint32_t& cell, std::uint32_t value, std::uint32_t mask,
                     std::uint32_t writable) {
  const std::uint32_t before = cell;
  writeBits(cell, value, mask, writable);
  // Only bits going from 0 to 1 reset a block: with 0x1 stored, writing 0x3 asserts just 0x2.
  // Holding a bit set does not repeat the reset and clearing it does nothing more.
  const std::uint32_t asserted = cell & ~before;
  for (const ResetLine& line : resetLines_) {
    if (line.bus == bus && (asserted & line.bit) != 0) line.peripheral->reset();
  }
}

// A result of 0 means the RTC has no clock, either because none is selected or because the chosen
// source is off.
std::uint32_t Rcc::rtcClockHz() const {
  switch ((bdcr_ & RCC_BDCR::RTCSEL_Msk) >> RCC_BDCR::RTCSEL_Pos) {
    case 1:
      return (bdcr_ & RCC_BDCR::LSEON) != 0 && !lseFault_ ? kLseHz : 0U;
    case 2:
      return (csr_ & RCC_CSR::LSION) != 0 ? kLsiHz : 0U;
    case 3: {
      const std::uint32_t divider = (cfgr_ & RCC_CFGR::RTCPRE_Msk) >> RCC_CFGR::RTCPRE_Pos;
      // RTCPRE values 0 and 1 give no clock; a value of 8 gives an eighth of the HSE.
      return (cr_ & RCC_CR::HSEON) != 0 && divider >= 2 ? kHseHz / divider : 0U;
    }
    default:
      return 0;
  }
}

void Rcc::archive(state::Archive& archive) {
  // The frequencies are archived along with the registers, so loading needs no update() and runs
  // no listener. Reset lines, listeners and the backup reset callback are wiring and are not
  // saved.
  archive(cr_, pllcfgr_, pllActive_, pllRunning_, cfgr_, sws_, resets_, enables_, lowPower_, bdcr_, csr_,
          sscgr_, plli2scfgr_, dckcfgr_, clocks_, warnedVos_, warnedBuses_, hclk_, pclk2_, apb2Timers_,
          rtcClock_);
}

}  // namespace soc
