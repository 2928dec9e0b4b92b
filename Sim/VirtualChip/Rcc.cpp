/*
 * Models the clock tree directly on the RCC, PWR and FLASH registers, from which the actual
 * frequencies are worked out at each request. The configuration calls check their arguments before
 * they touch a register, then go through the library's steps and waits. Ready flags do not follow
 * the enable bits by themselves: refreshReadyFlags has to run between a change and a test. Bad
 * arguments and time-outs are refused with a HAL status, while clocks that the hardware cannot
 * sustain are faults. A clock change ends by informing the chip, updating the firmware's
 * SystemCoreClock and restarting the tick.
 */
#include "Rcc.h"

#include "Chip.h"
#include "RegisterBits.h"
#include "Rtc.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

// Library waits on the oscillators (the chip library's own time-outs, ms).
constexpr std::uint32_t kHsiTimeoutMs = 2;
constexpr std::uint32_t kLsiTimeoutMs = 2;
constexpr std::uint32_t kPllTimeoutMs = 2;
constexpr std::uint32_t kBackupAccessTimeoutMs = 2;
constexpr std::uint32_t kClockSwitchTimeoutMs = 5000;

// Highest frequencies at 2.7-3.6 V (RM0383 table 6 and 5.1.3; datasheet 6.3.1).
constexpr std::uint32_t kMaxHclk = 100000000U;
constexpr std::uint32_t kMaxPclk1 = 50000000U;
constexpr std::uint32_t kMaxPclk2 = 100000000U;
// Highest HCLK for 0, 1, 2 and 3 wait states, indexed by the latency: 84 MHz needs at least 2.
constexpr std::uint32_t kWaitStateLimits[] = {30000000U, 64000000U, 90000000U, 100000000U};

// Right shifts indexed by the HPRE code; codes below 8 do not divide. The step from 4 to 6 is
// there because the AHB prescaler has no division by 32.
constexpr std::uint8_t kAhbShift[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
// The same for the PPRE codes: below 4 undivided, then 4 to 7 for division by 2 to 16.
constexpr std::uint8_t kApbShift[8] = {0, 0, 0, 0, 1, 2, 3, 4};

bool isAhbDivider(std::uint32_t v) {
  // HPRE lies in bits 4 to 7, so the values from DIV2 to DIV512 with a clear low nibble are
  // exactly the eight real dividers.
  return v == RCC_SYSCLK_DIV1 || (v >= RCC_SYSCLK_DIV2 && v <= RCC_SYSCLK_DIV512 && (v & 0x0FU) == 0);
}
bool isApbDivider(std::uint32_t v) {
  return v == RCC_HCLK_DIV1 || v == RCC_HCLK_DIV2 || v == RCC_HCLK_DIV4 || v == RCC_HCLK_DIV8 ||
         v == RCC_HCLK_DIV16;
}

// Shifted down, the status field has the same coding as the RCC_SYSCLKSOURCE_x constants and can
// be compared with them directly.
std::uint32_t sws() {
  return (RCC->CFGR & RCC_CFGR::SWS_Msk) >> RCC_CFGR::SWS_Pos;
}
bool pllFromHse() {
  return (RCC->PLLCFGR & RCC_PLLCFGR::PLLSRC) != 0;
}

std::string mhz(std::uint32_t hz) {
  char text[24];
  // Three significant digits, so 84000000 prints as "84 MHz".
  std::snprintf(text, sizeof text, "%.3g MHz", hz / 1e6);
  return text;
}

}  // namespace

// Writes through the register blocks, so they must be mapped before an Rcc is built.
Rcc::Rcc(Chip& chip) : chip_(chip) {
  RCC->CR = RCC_CR::RESET_VALUE;
  RCC->PLLCFGR = RCC_PLLCFGR::RESET_VALUE;
  RCC->CSR = RCC_CSR::RESET_VALUE;
  PWR->CR = PWR_CR::RESET_VALUE;
  FLASH->CR = FLASH_CR::RESET_VALUE;
  FLASH->OPTCR = FLASH_OPTCR::RESET_VALUE;
}

// The argument is a mask, not a bit position; with several bits set, one enabled clock is enough
// for true.
bool Rcc::ahb1Enabled(std::uint32_t bit) {
  return (RCC->AHB1ENR & bit) != 0;
}
bool Rcc::apb1Enabled(std::uint32_t bit) {
  return (RCC->APB1ENR & bit) != 0;
}
bool Rcc::apb2Enabled(std::uint32_t bit) {
  return (RCC->APB2ENR & bit) != 0;
}

// The oscillators start at once when switched on; the board has no HSE
// crystal, and the LSE crystal fails under the lseFault option.
void Rcc::refreshReadyFlags() const {
  // All three flags are dropped and then derived again, so that an oscillator switched off loses
  // its flag too. HSERDY is not set again anywhere here.
  std::uint32_t cr = RCC->CR & ~(RCC_CR::HSIRDY | RCC_CR::HSERDY | RCC_CR::PLLRDY);
  if ((cr & RCC_CR::HSION) != 0) cr |= RCC_CR::HSIRDY;
  // Looks at the flags just derived, so the HSI has to be settled first. With the HSE as its
  // source the PLL cannot become ready.
  const bool pllInputReady =
      (RCC->PLLCFGR & RCC_PLLCFGR::PLLSRC) != 0 ? (cr & RCC_CR::HSERDY) != 0 : (cr & RCC_CR::HSIRDY) != 0;
  if ((cr & RCC_CR::PLLON) != 0 && pllInputReady) cr |= RCC_CR::PLLRDY;
  RCC->CR = cr;

  std::uint32_t bdcr = RCC->BDCR & ~RCC_BDCR::LSERDY;
  if ((bdcr & RCC_BDCR::LSEON) != 0 && !chip_.options().lseFault) bdcr |= RCC_BDCR::LSERDY;
  RCC->BDCR = bdcr;

  std::uint32_t csr = RCC->CSR & ~RCC_CSR::LSIRDY;
  if ((csr & RCC_CSR::LSION) != 0) csr |= RCC_CSR::LSIRDY;
  RCC->CSR = csr;
}

bool Rcc::lseReady() const {
  refreshReadyFlags();
  // The refresh makes this usable as a wait condition, since each test sees the current enable
  // bit.
  return (RCC->BDCR & RCC_BDCR::LSERDY) != 0;
}

// ---- frequencies ----

std::uint32_t Rcc::sysclkHz() const {
  switch (sws()) {
    case RCC_SYSCLKSOURCE_HSI:
      return HSI_VALUE;
    case RCC_SYSCLKSOURCE_HSE:
      return HSE_VALUE;
    case RCC_SYSCLKSOURCE_PLLCLK: {
      const std::uint32_t pllcfgr = RCC->PLLCFGR;
      // 64 bits wide because the product overflows 32: 16 MHz times an N of 432 is 6,912,000,000.
      const std::uint64_t input = pllFromHse() ? HSE_VALUE : HSI_VALUE;
      const std::uint32_t m = pllcfgr & RCC_PLLCFGR::PLLM_Msk;
      const std::uint32_t n = (pllcfgr & RCC_PLLCFGR::PLLN_Msk) >> RCC_PLLCFGR::PLLN_Pos;
      // The field holds 0 to 3 for division by 2, 4, 6 or 8: code 1 gives (1 + 1) * 2 = 4.
      const std::uint32_t p = (((pllcfgr & RCC_PLLCFGR::PLLP_Msk) >> RCC_PLLCFGR::PLLP_Pos) + 1U) * 2U;
      // Firmware can write the register directly, so M may be 0 here; this also prevents a
      // division by zero.
      if (m < 2U) return 0;
      // With the 16 MHz HSI, M = 8, N = 100 and P = 2: 16 * 100 / 8 / 2 = 100 MHz.
      return static_cast<std::uint32_t>(input * n / m / p);
    }
    default:
      return 0;
  }
}

std::uint32_t Rcc::hclkHz() const {
  return sysclkHz() >> kAhbShift[(RCC->CFGR & RCC_CFGR::HPRE_Msk) >> RCC_CFGR::HPRE_Pos];
}
std::uint32_t Rcc::pclk1Hz() const {
  return hclkHz() >> kApbShift[(RCC->CFGR & RCC_CFGR::PPRE1_Msk) >> RCC_CFGR::PPRE1_Pos];
}
std::uint32_t Rcc::pclk2Hz() const {
  return hclkHz() >> kApbShift[(RCC->CFGR & RCC_CFGR::PPRE2_Msk) >> RCC_CFGR::PPRE2_Pos];
}

// Timers run at twice their APB clock when the APB divides (RM0383 6.2).
std::uint32_t Rcc::timerClockHz(bool apb2) const {
  const std::uint32_t ppre = apb2 ? (RCC->CFGR & RCC_CFGR::PPRE2_Msk) >> RCC_CFGR::PPRE2_Pos
                                  : (RCC->CFGR & RCC_CFGR::PPRE1_Msk) >> RCC_CFGR::PPRE1_Pos;
  const std::uint32_t pclk = apb2 ? pclk2Hz() : pclk1Hz();
  // With HCLK at 100 MHz and APB1 dividing by 2, PCLK1 is 50 MHz but its timers get 100 MHz. PPRE
  // codes below 4 mean no division.
  return ppre < 4U ? pclk : pclk * 2U;
}

std::uint32_t Rcc::rtcClockHz() const {
  refreshReadyFlags();
  const std::uint32_t bdcr = RCC->BDCR;
  // A result of 0 means that the RTC has no running clock; callers must not divide by it.
  if ((bdcr & RCC_BDCR::RTCEN) == 0) return 0;
  switch (bdcr & RCC_BDCR::RTCSEL_Msk) {
    case RCC_BDCR::RTCSEL_LSE:
      return (bdcr & RCC_BDCR::LSERDY) != 0 ? LSE_VALUE : 0;
    case RCC_BDCR::RTCSEL_LSI:
      return (RCC->CSR & RCC_CSR::LSIRDY) != 0 ? LSI_VALUE : 0;
    default:
      return 0;  // no clock, or the HSE that this board lacks
  }
}

std::uint32_t Rcc::halHclkFreq() const {
  const std::uint32_t* systemCoreClock = chip_.systemCoreClock();
  // Follows the library, which trusts the SystemCoreClock variable rather than the registers; they
  // are the fallback when the firmware has no such symbol.
  return systemCoreClock != nullptr ? *systemCoreClock : hclkHz();
}
std::uint32_t Rcc::halPclk1Freq() const {
  return halHclkFreq() >> kApbShift[(RCC->CFGR & RCC_CFGR::PPRE1_Msk) >> RCC_CFGR::PPRE1_Pos];
}
std::uint32_t Rcc::halPclk2Freq() const {
  return halHclkFreq() >> kApbShift[(RCC->CFGR & RCC_CFGR::PPRE2_Msk) >> RCC_CFGR::PPRE2_Pos];
}

// ---- HAL_RCC_OscConfig ----

HAL_StatusTypeDef Rcc::checkOscillators(const RCC_OscInitTypeDef& init) const {
  // Only checks and writes no register, so a refusal here leaves the clocks as they were. An
  // oscillator's fields matter only if its type bit is set.
  const std::uint32_t type = init.OscillatorType;
  if ((type & ~0xFU) != 0) {
    return chip_.refuse("OscillatorType " + hex(type) + " is not a combination of RCC_OSCILLATORTYPE_x");
  }
  if ((type & RCC_OSCILLATORTYPE_HSE) != 0 && init.HSEState != RCC_HSE_OFF && init.HSEState != RCC_HSE_ON &&
      init.HSEState != RCC_HSE_BYPASS) {
    return chip_.refuse(notOneOf("HSEState", init.HSEState, "RCC_HSE_OFF, RCC_HSE_ON, RCC_HSE_BYPASS"));
  }
  if ((type & RCC_OSCILLATORTYPE_HSI) != 0) {
    if (init.HSIState != RCC_HSI_OFF && init.HSIState != RCC_HSI_ON) {
      return chip_.refuse(notOneOf("HSIState", init.HSIState, "RCC_HSI_OFF, RCC_HSI_ON"));
    }
    if (init.HSICalibrationValue > 0x1FU) {
      return chip_.refuse(outOfRange("HSICalibrationValue", init.HSICalibrationValue, 0, 31));
    }
  }
  if ((type & RCC_OSCILLATORTYPE_LSI) != 0 && init.LSIState != RCC_LSI_OFF && init.LSIState != RCC_LSI_ON) {
    return chip_.refuse(notOneOf("LSIState", init.LSIState, "RCC_LSI_OFF, RCC_LSI_ON"));
  }
  if ((type & RCC_OSCILLATORTYPE_LSE) != 0 && init.LSEState != RCC_LSE_OFF && init.LSEState != RCC_LSE_ON &&
      init.LSEState != RCC_LSE_BYPASS) {
    return chip_.refuse(notOneOf("LSEState", init.LSEState, "RCC_LSE_OFF, RCC_LSE_ON, RCC_LSE_BYPASS"));
  }
  // The PLL has no type bit: PLLState alone tells whether it is to be touched, and its factors are
  // checked only for RCC_PLL_ON.
  const RCC_PLLInitTypeDef& pll = init.PLL;
  if (pll.PLLState != RCC_PLL_NONE && pll.PLLState != RCC_PLL_OFF && pll.PLLState != RCC_PLL_ON) {
    return chip_.refuse(notOneOf("PLL.PLLState", pll.PLLState, "RCC_PLL_NONE, RCC_PLL_OFF, RCC_PLL_ON"));
  }
  if (pll.PLLState == RCC_PLL_ON) {
    if (pll.PLLSource != RCC_PLLSOURCE_HSI && pll.PLLSource != RCC_PLLSOURCE_HSE) {
      return chip_.refuse(notOneOf("PLL.PLLSource", pll.PLLSource, "RCC_PLLSOURCE_HSI, RCC_PLLSOURCE_HSE"));
    }
    if (pll.PLLM < 2U || pll.PLLM > 63U) return chip_.refuse(outOfRange("PLL.PLLM", pll.PLLM, 2, 63));
    if (pll.PLLN < 50U || pll.PLLN > 432U) return chip_.refuse(outOfRange("PLL.PLLN", pll.PLLN, 50, 432));
    if (pll.PLLP != RCC_PLLP_DIV2 && pll.PLLP != RCC_PLLP_DIV4 && pll.PLLP != RCC_PLLP_DIV6 &&
        pll.PLLP != RCC_PLLP_DIV8) {
      return chip_.refuse(notOneOf("PLL.PLLP", pll.PLLP, "RCC_PLLP_DIV2, _DIV4, _DIV6, _DIV8"));
    }
    if (pll.PLLQ < 2U || pll.PLLQ > 15U) return chip_.refuse(outOfRange("PLL.PLLQ", pll.PLLQ, 2, 15));
  }
  return HAL_OK;
}

HAL_StatusTypeDef Rcc::oscConfig(const RCC_OscInitTypeDef* init) {
  if (init == nullptr) return chip_.refuse("RCC_OscInitStruct is null");
  if (checkOscillators(*init) != HAL_OK) return HAL_ERROR;
  // The firmware may have changed the enable bits directly since the last refresh.
  refreshReadyFlags();
  const std::uint32_t type = init->OscillatorType;
  HAL_StatusTypeDef status = HAL_OK;
  // The oscillators come before the PLL because one of them may be its input. The first failure
  // ends the call, and the steps already done stay in force.
  if ((type & RCC_OSCILLATORTYPE_HSE) != 0 && (status = configureHse(init->HSEState)) != HAL_OK)
    return status;
  if ((type & RCC_OSCILLATORTYPE_HSI) != 0 &&
      (status = configureHsi(init->HSIState, init->HSICalibrationValue)) != HAL_OK) {
    return status;
  }
  if ((type & RCC_OSCILLATORTYPE_LSI) != 0 && (status = configureLsi(init->LSIState)) != HAL_OK)
    return status;
  if ((type & RCC_OSCILLATORTYPE_LSE) != 0 && (status = configureLse(init->LSEState)) != HAL_OK)
    return status;
  if (init->PLL.PLLState != RCC_PLL_NONE) return configurePll(init->PLL);
  return HAL_OK;
}

HAL_StatusTypeDef Rcc::configureHse(std::uint32_t state) {
  // The HSE is in use either as the system clock itself or as the input of the PLL that is.
  const bool inUse = sws() == RCC_SYSCLKSOURCE_HSE || (sws() == RCC_SYSCLKSOURCE_PLLCLK && pllFromHse());
  if (inUse) {
    if (state == RCC_HSE_OFF)
      return chip_.refuse("the HSE cannot be switched off while it clocks the system");
    return HAL_OK;
  }
  RCC->CR &= ~(RCC_CR::HSEON | RCC_CR::HSEBYP);
  if (state == RCC_HSE_OFF) return HAL_OK;
  // The state constants are the register bits themselves, which is why both bits were cleared
  // first.
  RCC->CR |= state;
  // The refresh does not set HSERDY, so this wait runs its full length and the request ends in
  // HAL_TIMEOUT.
  const bool ready = chip_.waitTicks(HSE_STARTUP_TIMEOUT, [this] {
    refreshReadyFlags();
    return (RCC->CR & RCC_CR::HSERDY) != 0;
  });
  if (ready) return HAL_OK;
  return chip_.refuse("the HSE did not become ready within HSE_STARTUP_TIMEOUT (" +
                          std::to_string(HSE_STARTUP_TIMEOUT) + " ms): this board has no external oscillator",
                      HAL_TIMEOUT);
}

HAL_StatusTypeDef Rcc::configureHsi(std::uint32_t state, std::uint32_t calibration) {
  const bool inUse = sws() == RCC_SYSCLKSOURCE_HSI || (sws() == RCC_SYSCLKSOURCE_PLLCLK && !pllFromHse());
  const auto trim = [calibration] {
    // The value was checked to be at most 31, so it fits the 5-bit field and cannot spill into its
    // neighbours.
    RCC->CR = (RCC->CR & ~RCC_CR::HSITRIM_Msk) | (calibration << RCC_CR::HSITRIM_Pos);
  };
  if (inUse) {
    if (state == RCC_HSI_OFF)
      return chip_.refuse("the HSI cannot be switched off while it clocks the system");
    // A running HSI can still be trimmed, so a request to keep it on applies the calibration
    // without a restart.
    trim();
    return HAL_OK;
  }
  if (state == RCC_HSI_ON) {
    RCC->CR |= RCC_CR::HSION;
    // The result is not needed: with HSION set, the refresh inside the condition raises HSIRDY.
    chip_.waitTicks(kHsiTimeoutMs, [this] {
      refreshReadyFlags();
      return (RCC->CR & RCC_CR::HSIRDY) != 0;
    });
    trim();
  } else {
    RCC->CR &= ~RCC_CR::HSION;
    // Clears HSIRDY, and with it PLLRDY if the PLL was fed by the HSI.
    refreshReadyFlags();
  }
  return HAL_OK;
}

HAL_StatusTypeDef Rcc::configureLsi(std::uint32_t state) {
  if (state == RCC_LSI_ON) {
    RCC->CSR |= RCC_CSR::LSION;
    chip_.waitTicks(kLsiTimeoutMs, [this] {
      refreshReadyFlags();
      return (RCC->CSR & RCC_CSR::LSIRDY) != 0;
    });
  } else {
    RCC->CSR &= ~RCC_CSR::LSION;
    // Without the refresh, LSIRDY would still show the stopped oscillator as running.
    refreshReadyFlags();
  }
  return HAL_OK;
}

// The LSE sits in the backup domain: its control needs write access there,
// which needs the PWR clock (RM0383 5.1.2).
HAL_StatusTypeDef Rcc::configureLse(std::uint32_t state) {
  // Remembered so that a PWR clock switched on only for this call can be switched off again at its
  // end.
  const bool pwrWasOff = !apb1Enabled(RCC_APB1ENR::PWREN);
  if (pwrWasOff) RCC->APB1ENR |= RCC_APB1ENR::PWREN;
  if ((PWR->CR & PWR_CR::DBP) == 0) {
    PWR->CR |= PWR_CR::DBP;
    chip_.waitTicks(kBackupAccessTimeoutMs, [] { return (PWR->CR & PWR_CR::DBP) != 0; });
  }
  // ON and BYPASS are bit patterns to be ORed in, so the old mode has to be cleared first.
  RCC->BDCR &= ~(RCC_BDCR::LSEON | RCC_BDCR::LSEBYP);
  RCC->BDCR |= state;
  if (state != RCC_LSE_OFF) {
    // Under lseFault the flag stays clear and the whole time-out passes before the refusal.
    const bool ready = chip_.waitTicks(LSE_STARTUP_TIMEOUT, [this] { return lseReady(); });
    if (!ready) {
      return chip_.refuse("the LSE (32.768 kHz crystal) did not start within LSE_STARTUP_TIMEOUT (" +
                              std::to_string(LSE_STARTUP_TIMEOUT) + " ms)",
                          HAL_TIMEOUT);
    }
  } else {
    refreshReadyFlags();
  }
  // Only the clock gate is put back; write access to the backup domain (DBP) stays on.
  if (pwrWasOff) RCC->APB1ENR &= ~RCC_APB1ENR::PWREN;
  return HAL_OK;
}

HAL_StatusTypeDef Rcc::configurePll(const RCC_PLLInitTypeDef& pll) {
  constexpr std::uint32_t kFields = RCC_PLLCFGR::PLLSRC | RCC_PLLCFGR::PLLM_Msk | RCC_PLLCFGR::PLLN_Msk |
                                    RCC_PLLCFGR::PLLP_Msk | RCC_PLLCFGR::PLLQ_Msk;
  // Builds the fields as the register stores them. PLLM starts at bit 0 and needs no shift; a
  // division by 4 is stored as (4 >> 1) - 1 = 1, the reverse of sysclkHz.
  const std::uint32_t settings = pll.PLLSource | pll.PLLM | (pll.PLLN << RCC_PLLCFGR::PLLN_Pos) |
                                 (((pll.PLLP >> 1U) - 1U) << RCC_PLLCFGR::PLLP_Pos) |
                                 (pll.PLLQ << RCC_PLLCFGR::PLLQ_Pos);
  // While it clocks the system the PLL may only be asked for what it does.
  if (sws() == RCC_SYSCLKSOURCE_PLLCLK) {
    // Lets firmware repeat its clock set-up with the same values while running from the PLL.
    if (pll.PLLState == RCC_PLL_ON && (RCC->PLLCFGR & kFields) == settings) return HAL_OK;
    return chip_.refuse("the PLL cannot be switched off or reconfigured while it clocks the system");
  }
  // PLLCFGR may be written only while the PLL is off, so it is stopped first, even when it is
  // about to be switched on again.
  RCC->CR &= ~RCC_CR::PLLON;
  refreshReadyFlags();
  if (pll.PLLState == RCC_PLL_OFF) return HAL_OK;
  RCC->PLLCFGR = (RCC->PLLCFGR & ~kFields) | settings;
  RCC->CR |= RCC_CR::PLLON;
  const bool locked = chip_.waitTicks(kPllTimeoutMs, [this] {
    refreshReadyFlags();
    return (RCC->CR & RCC_CR::PLLRDY) != 0;
  });
  if (locked) return HAL_OK;
  return chip_.refuse("the PLL did not lock within 2 ms: its input oscillator is not running", HAL_TIMEOUT);
}

// ---- HAL_RCC_ClockConfig ----

HAL_StatusTypeDef Rcc::setLatency(std::uint32_t latency) {
  FLASH->ACR = (FLASH->ACR & ~FLASH_ACR::LATENCY_Msk) | latency;
  return HAL_OK;
}

HAL_StatusTypeDef Rcc::clockConfig(const RCC_ClkInitTypeDef* init, std::uint32_t latency) {
  if (init == nullptr) return chip_.refuse("RCC_ClkInitStruct is null");
  const std::uint32_t type = init->ClockType;
  if (type == 0 || (type & ~0xFU) != 0) {
    return chip_.refuse("ClockType " + hex(type) + " is not a combination of RCC_CLOCKTYPE_x");
  }
  if (latency > FLASH_ACR::LATENCY_Msk) return chip_.refuse(outOfRange("FLatency", latency, 0, 15));
  if ((type & RCC_CLOCKTYPE_SYSCLK) != 0 && init->SYSCLKSource != RCC_SYSCLKSOURCE_HSI &&
      init->SYSCLKSource != RCC_SYSCLKSOURCE_HSE && init->SYSCLKSource != RCC_SYSCLKSOURCE_PLLCLK) {
    return chip_.refuse(notOneOf("SYSCLKSource", init->SYSCLKSource,
                                 "RCC_SYSCLKSOURCE_HSI, RCC_SYSCLKSOURCE_HSE, RCC_SYSCLKSOURCE_PLLCLK"));
  }
  if ((type & RCC_CLOCKTYPE_HCLK) != 0 && !isAhbDivider(init->AHBCLKDivider)) {
    return chip_.refuse(notOneOf("AHBCLKDivider", init->AHBCLKDivider, "RCC_SYSCLK_DIVx"));
  }
  if ((type & RCC_CLOCKTYPE_PCLK1) != 0 && !isApbDivider(init->APB1CLKDivider)) {
    return chip_.refuse(notOneOf("APB1CLKDivider", init->APB1CLKDivider, "RCC_HCLK_DIVx"));
  }
  if ((type & RCC_CLOCKTYPE_PCLK2) != 0 && !isApbDivider(init->APB2CLKDivider)) {
    return chip_.refuse(notOneOf("APB2CLKDivider", init->APB2CLKDivider, "RCC_HCLK_DIVx"));
  }
  // Brings the flags up to date for the test of the new system clock source below.
  refreshReadyFlags();

  // More wait states before the clock rises, fewer only after it fell.
  if (latency > (FLASH->ACR & FLASH_ACR::LATENCY_Msk)) setLatency(latency);
  if ((type & RCC_CLOCKTYPE_HCLK) != 0) {
    // All ones selects division by 16. Parking the APB buses there keeps them within their limits
    // while HCLK changes; the requested dividers are written at the end.
    if ((type & RCC_CLOCKTYPE_PCLK1) != 0) RCC->CFGR |= RCC_CFGR::PPRE1_Msk;
    if ((type & RCC_CLOCKTYPE_PCLK2) != 0) RCC->CFGR |= RCC_CFGR::PPRE2_Msk;
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR::HPRE_Msk) | init->AHBCLKDivider;
  }
  if ((type & RCC_CLOCKTYPE_SYSCLK) != 0) {
    const std::uint32_t source = init->SYSCLKSource;
    // The source must already run: this call only switches over and does not start oscillators.
    const std::uint32_t readyBit = source == RCC_SYSCLKSOURCE_HSE      ? RCC_CR::HSERDY
                                   : source == RCC_SYSCLKSOURCE_PLLCLK ? RCC_CR::PLLRDY
                                                                       : RCC_CR::HSIRDY;
    if ((RCC->CR & readyBit) == 0) {
      // Indexed by the source constants: HSI is 0, HSE 1 and PLL 2.
      static const char* const kNames[] = {"HSI", "HSE", "PLL"};
      return chip_.refuse(std::string("the ") + kNames[source] + " selected as system clock is not ready");
    }
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR::SW_Msk) | source;
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR::SWS_Msk) | (source << RCC_CFGR::SWS_Pos);  // the switch is immediate
    // The status field was set just above, so the condition already holds at the first test.
    chip_.waitTicks(kClockSwitchTimeoutMs, [source] { return sws() == source; });
  }
  if (latency < (FLASH->ACR & FLASH_ACR::LATENCY_Msk)) setLatency(latency);
  if ((type & RCC_CLOCKTYPE_PCLK1) != 0) {
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR::PPRE1_Msk) | init->APB1CLKDivider;
  }
  if ((type & RCC_CLOCKTYPE_PCLK2) != 0) {
    // The divider constants are laid out for PPRE1, and PPRE2 sits three bits higher: DIV2,
    // 0x1000, becomes 0x8000.
    RCC->CFGR = (RCC->CFGR & ~RCC_CFGR::PPRE2_Msk) | (init->APB2CLKDivider << 3U);
  }
  // Comes after the last prescaler write, so that whoever reads the frequencies now sees the
  // finished clock tree.
  chip_.clocksChanged();
  checkOperatingPoint();

  // Updated before the tick is set up again, since the library derives the tick's reload value
  // from this variable. The pointer is null if the firmware does not have it.
  if (std::uint32_t* systemCoreClock = chip_.systemCoreClock()) *systemCoreClock = hclkHz();
  chip_.initTick(chip_.tickPriority());
  return HAL_OK;
}

// Clocks beyond what the flash, the regulator or the buses sustain make the
// real chip misbehave: stop with the reason instead.
void Rcc::checkOperatingPoint() {
  const std::uint32_t hclk = hclkHz();
  if (hclk > kMaxHclk) chip_.fault("HCLK " + mhz(hclk) + " exceeds the STM32F411's 100 MHz");
  if (pclk1Hz() > kMaxPclk1) chip_.fault("PCLK1 " + mhz(pclk1Hz()) + " exceeds the APB1 limit of 50 MHz");
  if (pclk2Hz() > kMaxPclk2) chip_.fault("PCLK2 " + mhz(pclk2Hz()) + " exceeds the APB2 limit of 100 MHz");
  const std::uint32_t latency = FLASH->ACR & FLASH_ACR::LATENCY_Msk;
  // From 3 wait states on, the limit is the 100 MHz already tested above. With 2 wait states, 96
  // MHz exceeds the 90 MHz limit and faults.
  if (latency < 3U && hclk > kWaitStateLimits[latency]) {
    chip_.fault("flash latency " + std::to_string(latency) + " wait state(s) is too low for HCLK " +
                mhz(hclk) + " (RM0383 table 6, 2.7-3.6 V)");
  }
  const std::uint32_t vos = (PWR->CR & PWR_CR::VOS_Msk) >> PWR_CR::VOS_Pos;
  // The VOS codes run against the scale numbers: 3 is scale 1, 2 is scale 2, and the rest are
  // treated as scale 3. At code 2, an HCLK of 96 MHz is over the 84 MHz limit.
  const std::uint32_t scaleLimit = vos == 3U ? 100000000U : vos == 2U ? 84000000U : 64000000U;
  if (hclk > scaleLimit) {
    chip_.fault("HCLK " + mhz(hclk) + " exceeds the " + mhz(scaleLimit) + " of regulator voltage scale " +
                std::to_string(vos == 3U   ? 1
                               : vos == 2U ? 2
                                           : 3) +
                " (PWR_CR.VOS)");
  }
}

// ---- HAL_RCCEx_PeriphCLKConfig ----

HAL_StatusTypeDef Rcc::periphClockConfig(const RCC_PeriphCLKInitTypeDef* init) {
  if (init == nullptr) return chip_.refuse("RCC_PeriphCLKInitTypeDef is null");
  const std::uint32_t selection = init->PeriphClockSelection;
  if (selection == 0 || (selection & ~(RCC_PERIPHCLK_I2S | RCC_PERIPHCLK_RTC)) != 0) {
    return chip_.refuse("PeriphClockSelection " + hex(selection) +
                        " is not a combination of RCC_PERIPHCLK_x");
  }
  if ((selection & RCC_PERIPHCLK_I2S) != 0) {
    return chip_.refuse("the I2S clock (PLLI2S) is not part of this board's chip library");
  }
  const std::uint32_t source = init->RTCClockSelection;
  if (source != RCC_RTCCLKSOURCE_NO_CLK && source != RCC_RTCCLKSOURCE_LSE && source != RCC_RTCCLKSOURCE_LSI) {
    return chip_.refuse(notOneOf("RTCClockSelection", source,
                                 "RCC_RTCCLKSOURCE_NO_CLK, RCC_RTCCLKSOURCE_LSE, RCC_RTCCLKSOURCE_LSI"));
  }
  // Backup-domain writes need the PWR clock and DBP, in that order. Unlike configureLse, this call
  // leaves both on.
  RCC->APB1ENR |= RCC_APB1ENR::PWREN;
  PWR->CR |= PWR_CR::DBP;
  chip_.waitTicks(kBackupAccessTimeoutMs, [] { return (PWR->CR & PWR_CR::DBP) != 0; });

  // RTCSEL is written once after a backup-domain reset: another source needs
  // that reset, which the library does keeping the other BDCR settings.
  const std::uint32_t selected = RCC->BDCR & RCC_BDCR::RTCSEL_Msk;
  // A first selection, or the same source again, skips the reset, so a running calendar is not
  // disturbed.
  if (selected != 0 && selected != source) {
    const std::uint32_t kept = RCC->BDCR & ~RCC_BDCR::RTCSEL_Msk;
    RCC->BDCR = RCC_BDCR::BDRST;
    // Writing BDRST has no effect by itself in this model; the RTC has to be told to reset its own
    // state.
    chip_.rtc().backupDomainReset();
    // BDRST must not stay set, and LSERDY is dropped so that the crystal has to prove itself ready
    // again.
    RCC->BDCR = kept & ~(RCC_BDCR::BDRST | RCC_BDCR::LSERDY);
    // Waits only if the LSE was on before the reset; otherwise there is nothing to restart.
    if ((kept & RCC_BDCR::LSEON) != 0 &&
        !chip_.waitTicks(LSE_STARTUP_TIMEOUT, [this] { return lseReady(); })) {
      return chip_.refuse("the LSE did not restart within LSE_STARTUP_TIMEOUT after the backup-domain reset",
                          HAL_TIMEOUT);
    }
  }
  RCC->BDCR = (RCC->BDCR & ~RCC_BDCR::RTCSEL_Msk) | source;
  return HAL_OK;
}

void Rcc::setBackupAccess(bool enabled) {
  // The configuration calls above switch the PWR clock on themselves; here the firmware must have
  // done so beforehand, for disabling as well as enabling.
  if (!apb1Enabled(RCC_APB1ENR::PWREN)) {
    chip_.fault("the PWR clock is off (RCC_APB1ENR.PWREN): the write to PWR_CR.DBP is lost");
  }
  if (enabled) {
    PWR->CR |= PWR_CR::DBP;
  } else {
    PWR->CR &= ~PWR_CR::DBP;
  }
}

}  // namespace vchip
