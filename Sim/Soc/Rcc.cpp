#include "Rcc.h"

#include "MemoryMap.h"

namespace emu {
namespace {

// RCC_CR (RM0383 6.3.1).
constexpr std::uint32_t kHsiOn = 1U << 0;
constexpr std::uint32_t kHsiRdy = 1U << 1;
constexpr std::uint32_t kHsiCal = 0x5CU << 8;  // factory trimming, any value
constexpr std::uint32_t kHseOn = 1U << 16;
constexpr std::uint32_t kHseRdy = 1U << 17;
constexpr std::uint32_t kHseByp = 1U << 18;
constexpr std::uint32_t kPllOn = 1U << 24;
constexpr std::uint32_t kPllRdy = 1U << 25;
constexpr std::uint32_t kPllI2sOn = 1U << 26;
constexpr std::uint32_t kPllI2sRdy = 1U << 27;
constexpr std::uint32_t kCrWritable =
    kHsiOn | (0x1FU << 3) | kHseOn | kHseByp | (1U << 19) | kPllOn | kPllI2sOn;
// RCC_CFGR.SW / SWS codes.
constexpr std::uint32_t kSourceHsi = 0;
constexpr std::uint32_t kSourceHse = 1;
constexpr std::uint32_t kSourcePll = 2;
// RCC_BDCR (RM0383 6.3.20).
constexpr std::uint32_t kLseOn = 1U << 0;
constexpr std::uint32_t kLseRdy = 1U << 1;
constexpr std::uint32_t kRtcSel = 3U << 8;
constexpr std::uint32_t kBdRst = 1U << 16;
constexpr std::uint32_t kBdcrWritable = kLseOn | (1U << 2) | (1U << 3) | kRtcSel | (1U << 15);
// RCC_CSR.
constexpr std::uint32_t kLsiOn = 1U << 0;
constexpr std::uint32_t kLsiRdy = 1U << 1;
constexpr std::uint32_t kRmvf = 1U << 24;

constexpr std::array<std::uint32_t, 4> kResetWritable = {0x0060109FU, 0x00000080U, 0x10E2C80FU, 0x00177931U};
constexpr std::array<std::uint32_t, 4> kEnableWritable = {0x0060109FU, 0x00000080U, 0x10E2C80FU, 0x00177931U};
constexpr std::array<const char*, 4> kBusNames = {"AHB1", "AHB2", "APB1", "APB2"};

std::uint32_t ahbDivider(std::uint32_t hpre) {
  return hpre < 8 ? 1U : (hpre < 12 ? 2U << (hpre - 8) : 64U << (hpre - 12));
}
std::uint32_t apbDivider(std::uint32_t ppre) {
  return ppre < 4 ? 1U : 2U << (ppre - 4);
}

std::string mhz(std::uint32_t hz) {
  const std::uint32_t tenths = (hz + 50'000U) / 100'000U;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " MHz";
}

}  // namespace

Rcc::Rcc(Pwr& pwr, const FlashInterface& flash, Diagnostics& diagnostics, bool lseFault)
    : Peripheral("RCC", 0x40023800U, kPeripheralBlockSize),
      pwr_(pwr),
      flash_(flash),
      diagnostics_(diagnostics),
      lseFault_(lseFault) {
  auto& r = registers();
  r.define(0x00, Register{"CR", [this] { return readCr(); },
                          [this](std::uint32_t value, std::uint32_t mask) { writeCr(value, mask); }});
  r.storage(0x04, "PLLCFGR", pllcfgr_, 0x0F437FFFU);
  r.define(0x08, Register{"CFGR", [this] { return cfgr_ | (sws_ << 2); },
                          [this](std::uint32_t value, std::uint32_t mask) { writeCfgr(value, mask); }});
  r.define(0x0C, Register{"CIR", [] { return 0U; },
                          [](std::uint32_t value, std::uint32_t mask) {
                            if ((value & mask & 0x00003F00U) != 0) {
                              throw AccessError("the clock-ready interrupts (RCC CIR) are not modelled");
                            }
                          }});
  const std::array<std::uint32_t, 4> resetOffsets = {0x10, 0x14, 0x20, 0x24};
  const std::array<std::uint32_t, 4> enableOffsets = {0x30, 0x34, 0x40, 0x44};
  const std::array<std::uint32_t, 4> lowPowerOffsets = {0x50, 0x54, 0x60, 0x64};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto bus = static_cast<Bus>(i);
    const std::string name = kBusNames[i];
    r.define(resetOffsets[i], Register{name + "RSTR", [this, i] { return resets_[i]; },
                                       [this, bus, i](std::uint32_t value, std::uint32_t mask) {
                                         writeReset(bus, resets_[i], value, mask, kResetWritable[i]);
                                       }});
    r.storage(enableOffsets[i], name + "ENR", enables_[i], kEnableWritable[i]);
    r.storage(lowPowerOffsets[i], name + "LPENR", lowPower_[i], 0xFFFFFFFFU);
  }
  r.define(0x70, Register{"BDCR", [this] { return readBdcr(); },
                          [this](std::uint32_t value, std::uint32_t mask) { writeBdcr(value, mask); }});
  r.define(0x74, Register{"CSR", [this] { return csr_ | ((csr_ & kLsiOn) != 0 ? kLsiRdy : 0U); },
                          [this](std::uint32_t value, std::uint32_t mask) {
                            writeBits(csr_, value, mask, kLsiOn);
                            if ((value & mask & kRmvf) != 0) csr_ &= 0x00FFFFFFU;
                          }});
  r.storage(0x80, "SSCGR", sscgr_, 0xCFFFFFFFU, [this] {
    if ((sscgr_ & (1U << 31)) != 0)
      throw AccessError("spread-spectrum clocking (RCC SSCGR.SSCGEN) is not modelled");
  });
  r.storage(0x84, "PLLI2SCFGR", plli2scfgr_, 0x70007FFFU);
  r.storage(0x8C, "DCKCFGR", dckcfgr_, 0x01000000U, [this] {
    if ((dckcfgr_ & (1U << 24)) != 0)
      throw AccessError("the timer clock prescaler selection (DCKCFGR.TIMPRE) is not modelled");
  });
  update();
}

const std::uint32_t& Rcc::enableRegister(Bus bus) const {
  return enables_[static_cast<std::size_t>(bus)];
}

void Rcc::addResetLine(Bus bus, std::uint32_t bit, Peripheral& peripheral) {
  resetLines_.push_back(ResetLine{bus, bit, &peripheral});
}

std::uint32_t Rcc::readCr() const {
  std::uint32_t value = cr_ | kHsiCal;
  if ((cr_ & kHsiOn) != 0) value |= kHsiRdy;
  if ((cr_ & kHseOn) != 0) value |= kHseRdy;
  if (pllRunning_) value |= kPllRdy;
  if ((cr_ & kPllI2sOn) != 0) value |= kPllI2sRdy;
  return value;
}

void Rcc::writeCr(std::uint32_t value, std::uint32_t mask) {
  std::uint32_t next = cr_;
  writeBits(next, value, mask, kCrWritable);
  // The clock that runs the system cannot be stopped (RM0383 6.3.1).
  const bool pllFromHse = (pllActive_ & (1U << 22)) != 0;
  const bool hsiInUse = sws_ == kSourceHsi || (sws_ == kSourcePll && !pllFromHse);
  const bool hseInUse = sws_ == kSourceHse || (sws_ == kSourcePll && pllFromHse);
  if (hsiInUse) next |= kHsiOn;
  if (hseInUse) next |= kHseOn;
  if (sws_ == kSourcePll) next |= kPllOn;
  // HSEBYP can change only while the HSE is off.
  if ((cr_ & kHseOn) != 0 && ((next ^ cr_) & kHseByp) != 0) next = (next & ~kHseByp) | (cr_ & kHseByp);
  cr_ = next;
  const bool pllWanted = (cr_ & kPllOn) != 0;
  if (pllWanted && !pllRunning_) {
    pllActive_ = pllcfgr_;
    pllRunning_ = true;
    pwr_.pllStarted();
  } else if (!pllWanted && pllRunning_) {
    pllRunning_ = false;
    pwr_.pllStopped();
  }
  update();
}

void Rcc::writeCfgr(std::uint32_t value, std::uint32_t mask) {
  // The MCO settings are kept; nothing on the board uses those outputs.
  writeBits(cfgr_, value, mask, 0xFFFFFCF3U);
  update();
}

bool Rcc::sourceReady(std::uint32_t source) const {
  switch (source) {
    case kSourceHsi:
      return (cr_ & kHsiOn) != 0;
    case kSourceHse:
      return (cr_ & kHseOn) != 0;
    case kSourcePll:
      return pllRunning_;
    default:
      return false;
  }
}

std::uint32_t Rcc::sourceHz(std::uint32_t source) const {
  switch (source) {
    case kSourceHse:
      return kHseHz;
    case kSourcePll: {
      const std::uint32_t m = field(pllActive_, 0, 6);
      const std::uint32_t n = field(pllActive_, 6, 9);
      const std::uint32_t p = (field(pllActive_, 16, 2) + 1U) * 2U;
      const std::uint64_t input = (pllActive_ & (1U << 22)) != 0 ? kHseHz : kHsiHz;
      if (m < 2 || n < 2) return kHsiHz;
      return static_cast<std::uint32_t>(input * n / m / p);
    }
    default:
      return kHsiHz;
  }
}

void Rcc::update() {
  // The switch completes once the selected source is ready (RM0383 6.3.3).
  const std::uint32_t sw = cfgr_ & 3U;
  if (sw != 3 && sourceReady(sw)) sws_ = sw;

  ClockFrequencies next;
  next.sysclk = sourceHz(sws_);
  next.hclk = next.sysclk / ahbDivider(field(cfgr_, 4, 4));
  const std::uint32_t ppre1 = field(cfgr_, 10, 3);
  const std::uint32_t ppre2 = field(cfgr_, 13, 3);
  next.pclk1 = next.hclk / apbDivider(ppre1);
  next.pclk2 = next.hclk / apbDivider(ppre2);
  // Timers run at twice an APB clock that is divided (RM0383 6.2).
  next.apb1Timers = apbDivider(ppre1) == 1 ? next.pclk1 : next.pclk1 * 2;
  next.apb2Timers = apbDivider(ppre2) == 1 ? next.pclk2 : next.pclk2 * 2;

  const bool changed = next.sysclk != clocks_.sysclk || next.hclk != clocks_.hclk ||
                       next.pclk1 != clocks_.pclk1 || next.pclk2 != clocks_.pclk2 ||
                       next.apb1Timers != clocks_.apb1Timers || next.apb2Timers != clocks_.apb2Timers;
  clocks_ = next;
  checkFlashLatency();
  if (clocks_.hclk > pwr_.maxHclk() && !warnedVos_) {
    warnedVos_ = true;
    diagnostics_.note("HCLK " + mhz(clocks_.hclk) +
                      " exceeds the regulator's voltage scale (PWR CR.VOS), good for " + mhz(pwr_.maxHclk()));
  }
  if ((clocks_.sysclk > 100'000'000U || clocks_.pclk1 > 50'000'000U || clocks_.pclk2 > 100'000'000U) &&
      !warnedBuses_) {
    warnedBuses_ = true;
    diagnostics_.note("clocks beyond the chip's limits (SYSCLK 100 MHz, APB1 50 MHz, APB2 100 MHz): SYSCLK " +
                      mhz(clocks_.sysclk) + ", APB1 " + mhz(clocks_.pclk1) + ", APB2 " + mhz(clocks_.pclk2));
  }
  if (changed) {
    for (auto& listener : listeners_) listener();
  }
}

void Rcc::checkFlashLatency() const {
  const std::uint32_t needed = FlashInterface::latencyNeeded(clocks_.hclk);
  if (flash_.latency() < needed) {
    throw AccessError("HCLK " + mhz(clocks_.hclk) + " needs " + std::to_string(needed) +
                      " flash wait states but FLASH ACR.LATENCY is " + std::to_string(flash_.latency()) +
                      ": the chip would fetch corrupt instructions");
  }
}

std::uint32_t Rcc::readBdcr() const {
  std::uint32_t value = bdcr_;
  if ((bdcr_ & kLseOn) != 0 && !lseFault_) value |= kLseRdy;
  return value;
}

void Rcc::writeBdcr(std::uint32_t value, std::uint32_t mask) {
  // The backup domain takes writes only with PWR CR.DBP set (RM0383 5.1.2).
  if (!pwr_.backupWritable()) {
    diagnostics_.note(
        "a write to RCC BDCR was ignored: the backup domain is write-protected (PWR CR.DBP = 0)");
    return;
  }
  if ((value & mask & kBdRst) != 0) {
    bdcr_ = 0;  // the whole backup domain, RTC included, back to reset
    if (backupReset_) backupReset_();
    return;
  }
  std::uint32_t next = bdcr_;
  writeBits(next, value, mask, kBdcrWritable);
  // RTCSEL is set once; only a backup domain reset frees it.
  if ((bdcr_ & kRtcSel) != 0 && ((next ^ bdcr_) & kRtcSel) != 0) {
    diagnostics_.note(
        "a change of RCC BDCR.RTCSEL was ignored: the RTC clock is chosen once per backup domain reset");
    next = (next & ~kRtcSel) | (bdcr_ & kRtcSel);
  }
  bdcr_ = next;
}

void Rcc::writeReset(Bus bus, std::uint32_t& cell, std::uint32_t value, std::uint32_t mask,
                     std::uint32_t writable) {
  const std::uint32_t before = cell;
  writeBits(cell, value, mask, writable);
  const std::uint32_t asserted = cell & ~before;
  for (const ResetLine& line : resetLines_) {
    if (line.bus == bus && (asserted & line.bit) != 0) line.peripheral->reset();
  }
}

std::uint32_t Rcc::rtcClockHz() const {
  switch (field(bdcr_, 8, 2)) {
    case 1:
      return (bdcr_ & kLseOn) != 0 && !lseFault_ ? kLseHz : 0U;
    case 2:
      return (csr_ & kLsiOn) != 0 ? kLsiHz : 0U;
    case 3: {
      const std::uint32_t divider = field(cfgr_, 16, 5);
      return (cr_ & kHseOn) != 0 && divider >= 2 ? kHseHz / divider : 0U;
    }
    default:
      return 0;
  }
}

}  // namespace emu
