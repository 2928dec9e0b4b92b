// Reset and clock control (RM0383 chapter 6): oscillators that are ready as
// soon as they are switched on (the LSE never, with a failed crystal), the
// main PLL, the system clock switch, the bus dividers, the peripheral clock
// enables and resets, and the backup domain's LSE and RTC clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FlashInterface.h"
#include "Peripheral.h"
#include "Pwr.h"
#include "Signals.h"
#include "f411_rcc.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

struct ClockFrequencies {
  std::uint32_t sysclk = 16'000'000;
  std::uint32_t hclk = 16'000'000;
  std::uint32_t pclk1 = 16'000'000;
  std::uint32_t pclk2 = 16'000'000;
  std::uint32_t apb1Timers = 16'000'000;
  std::uint32_t apb2Timers = 16'000'000;
};

enum class Bus { AHB1, AHB2, APB1, APB2 };

class Rcc : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  static constexpr std::uint32_t kHsiHz = 16'000'000;
  static constexpr std::uint32_t kHseHz = 8'000'000;  // the board's 8 MHz source, if switched on
  static constexpr std::uint32_t kLseHz = 32'768;
  static constexpr std::uint32_t kLsiHz = 32'000;

  Rcc(Pwr& pwr, const FlashInterface& flash, Diagnostics& diagnostics, bool lseFault);

  const ClockFrequencies& clocks() const { return clocks_; }
  // The clock outputs that blocks count with: the AHB clock (the core,
  // SysTick), APB2's clock (ADC1) and APB2's timer clock (TIM1, TIM11). They
  // change together, before the listeners below run.
  const Clock& hclk() const { return hclk_; }
  const Clock& pclk2() const { return pclk2_; }
  const Clock& apb2TimerClock() const { return apb2Timers_; }
  // The RTC's clock as the RTC gets it: 0 until RTCEN, and while the
  // selected source does not run.
  const Clock& rtcClock() const { return rtcClock_; }
  // Runs after every change of a frequency above.
  void onClocksChanged(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Runs when BDCR.BDRST resets the backup domain (the RTC).
  void onBackupDomainReset(std::function<void()> listener) { backupReset_ = std::move(listener); }
  // The enable register of a bus, for peripherals' clock gates.
  const std::uint32_t& enableRegister(Bus bus) const;
  // The peripheral that a bit of a bus's reset register resets.
  void addResetLine(Bus bus, std::uint32_t bit, Peripheral& peripheral);

  bool pllOn() const { return pllRunning_; }
  // The clock of the RTC, 0 when it has none or it does not run.
  std::uint32_t rtcClockHz() const;
  bool rtcEnabled() const { return (bdcr_ & RCC_BDCR::RTCEN) != 0; }

  // The flash wait states changed: check them against HCLK.
  void checkFlashLatency() const;

 private:
  // After any write that can start, stop or switch the RTC's clock.
  void updateRtcClock() { rtcClock_.set(rtcEnabled() ? rtcClockHz() : 0U); }
  void writeCr(std::uint32_t value, std::uint32_t mask);
  void writeCfgr(std::uint32_t value, std::uint32_t mask);
  void writeBdcr(std::uint32_t value, std::uint32_t mask);
  void writeReset(Bus bus, std::uint32_t& cell, std::uint32_t value, std::uint32_t mask,
                  std::uint32_t writable);
  std::uint32_t readCr() const;
  std::uint32_t readBdcr() const;
  bool sourceReady(std::uint32_t source) const;
  std::uint32_t sourceHz(std::uint32_t source) const;
  // Notes PLL settings outside the reference manual's ranges as the PLL starts.
  void checkPllRanges();
  // Completes a pending clock switch and recomputes the frequencies.
  void update();

  Pwr& pwr_;
  const FlashInterface& flash_;
  Diagnostics& diagnostics_;
  bool lseFault_;
  std::uint32_t cr_ = RCC_CR::RESET_VALUE;
  std::uint32_t pllcfgr_ = RCC_PLLCFGR::RESET_VALUE;
  std::uint32_t pllActive_ = RCC_PLLCFGR::RESET_VALUE;  // PLLCFGR as latched when the PLL started
  bool pllRunning_ = false;
  std::uint32_t cfgr_ = 0;
  std::uint32_t sws_ = 0;
  std::array<std::uint32_t, 4> resets_{};   // AHB1RSTR, AHB2RSTR, APB1RSTR, APB2RSTR
  std::array<std::uint32_t, 4> enables_{};  // AHB1ENR, AHB2ENR, APB1ENR, APB2ENR
  std::array<std::uint32_t, 4> lowPower_{RCC_LPENR::AHB1_RESET_VALUE, RCC_LPENR::AHB2_RESET_VALUE,
                                         RCC_LPENR::APB1_RESET_VALUE, RCC_LPENR::APB2_RESET_VALUE};
  std::uint32_t bdcr_ = 0;
  std::uint32_t csr_ = RCC_CSR::RESET_VALUE;
  std::uint32_t sscgr_ = 0;
  std::uint32_t plli2scfgr_ = RCC_PLLI2SCFGR::RESET_VALUE;
  std::uint32_t dckcfgr_ = 0;
  ClockFrequencies clocks_;
  Clock hclk_{ClockFrequencies{}.hclk};
  Clock pclk2_{ClockFrequencies{}.pclk2};
  Clock apb2Timers_{ClockFrequencies{}.apb2Timers};
  Clock rtcClock_{0};
  std::vector<std::function<void()>> listeners_;
  std::function<void()> backupReset_;
  struct ResetLine {
    Bus bus;
    std::uint32_t bit;
    Peripheral* peripheral;
  };
  std::vector<ResetLine> resetLines_;
  bool warnedVos_ = false;
  bool warnedBuses_ = false;
};

}  // namespace soc
