// Reset and clock control (RM0383 chapter 6): the oscillators, the main
// PLL, the system clock switch with its bus dividers and flash wait states,
// and the real-time clock's clock source.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_flash.h"
#include "f411_pwr.h"
#include "f411_rcc.h"

namespace {

using f411::modify;
using f411::waitForBits;

uint32_t systemClockSource() {
  return (RCC->CFGR & RCC_CFGR::SWS_Msk) >> RCC_CFGR::SWS_Pos;
}

bool pllRunsFromHse() {
  return (RCC->PLLCFGR & RCC_PLLCFGR::PLLSRC) != 0U;
}

bool pllIsSystemClock() {
  return systemClockSource() == RCC_CFGR::SW_PLL;
}

// ---- Backup domain (RCC_BDCR, the RTC): writable only with PWR_CR.DBP set,
// which needs the PWR clock (RM0383 5.1.2, 6.3.20).

// Opens write access; `pwrClockWasOff` tells the caller to switch the PWR
// clock off again when done.
bool openBackupDomain(bool& pwrClockWasOff) {
  pwrClockWasOff = (RCC->APB1ENR & RCC_APB1ENR::PWREN) == 0U;
  if (pwrClockWasOff) __HAL_RCC_PWR_CLK_ENABLE();
  if ((PWR->CR & PWR_CR::DBP) == 0U) {
    HAL_PWR_EnableBkUpAccess();
    if (!waitForBits(PWR->CR, PWR_CR::DBP, PWR_CR::DBP, f411::kBackupAccessTimeoutMs)) return false;
  }
  return true;
}

void closeBackupDomain(bool pwrClockWasOff) {
  if (pwrClockWasOff) RCC->APB1ENR &= ~RCC_APB1ENR::PWREN;
}

// ---- Oscillators

HAL_StatusTypeDef configureHse(const RCC_OscInitTypeDef& osc) {
  const uint32_t state = osc.HSEState;
  if (state != RCC_HSE_OFF && state != RCC_HSE_ON && state != RCC_HSE_BYPASS) return HAL_ERROR;
  const bool inUse = systemClockSource() == RCC_CFGR::SW_HSE || (pllIsSystemClock() && pllRunsFromHse());
  if (inUse) return state == RCC_HSE_OFF ? HAL_ERROR : HAL_OK;

  const uint32_t bits = RCC_CR::HSEON | RCC_CR::HSEBYP;
  if ((RCC->CR & bits) != state) {
    // HSEBYP can be written only while the oscillator is off (RM0383 6.3.1).
    if ((RCC->CR & RCC_CR::HSEON) != 0U) {
      RCC->CR &= ~RCC_CR::HSEON;
      if (!waitForBits(RCC->CR, RCC_CR::HSERDY, 0U, HSE_STARTUP_TIMEOUT)) return HAL_TIMEOUT;
    }
    modify(RCC->CR, RCC_CR::HSEBYP, state & RCC_CR::HSEBYP);
    if ((state & RCC_CR::HSEON) != 0U) RCC->CR |= RCC_CR::HSEON;
  }
  const uint32_t ready = state == RCC_HSE_OFF ? 0U : RCC_CR::HSERDY;
  return waitForBits(RCC->CR, RCC_CR::HSERDY, ready, HSE_STARTUP_TIMEOUT) ? HAL_OK : HAL_TIMEOUT;
}

HAL_StatusTypeDef configureHsi(const RCC_OscInitTypeDef& osc) {
  const uint32_t state = osc.HSIState;
  if (state != RCC_HSI_OFF && state != RCC_HSI_ON) return HAL_ERROR;
  if (osc.HSICalibrationValue > (RCC_CR::HSITRIM_Msk >> RCC_CR::HSITRIM_Pos)) return HAL_ERROR;
  const uint32_t trim = osc.HSICalibrationValue << RCC_CR::HSITRIM_Pos;
  const bool inUse = systemClockSource() == RCC_CFGR::SW_HSI || (pllIsSystemClock() && !pllRunsFromHse());

  if (inUse) {
    // The running clock cannot stop; only its trimming changes.
    if (state == RCC_HSI_OFF) return HAL_ERROR;
    modify(RCC->CR, RCC_CR::HSITRIM_Msk, trim);
    return HAL_OK;
  }
  if (state == RCC_HSI_ON) {
    modify(RCC->CR, RCC_CR::HSITRIM_Msk, RCC_CR::HSION | trim);
    return waitForBits(RCC->CR, RCC_CR::HSIRDY, RCC_CR::HSIRDY, f411::kOscillatorTimeoutMs) ? HAL_OK
                                                                                            : HAL_TIMEOUT;
  }
  RCC->CR &= ~RCC_CR::HSION;
  return waitForBits(RCC->CR, RCC_CR::HSIRDY, 0U, f411::kOscillatorTimeoutMs) ? HAL_OK : HAL_TIMEOUT;
}

HAL_StatusTypeDef configureLsi(const RCC_OscInitTypeDef& osc) {
  if (osc.LSIState != RCC_LSI_OFF && osc.LSIState != RCC_LSI_ON) return HAL_ERROR;
  const bool on = osc.LSIState == RCC_LSI_ON;
  modify(RCC->CSR, RCC_CSR::LSION, on ? RCC_CSR::LSION : 0U);
  return waitForBits(RCC->CSR, RCC_CSR::LSIRDY, on ? RCC_CSR::LSIRDY : 0U, f411::kOscillatorTimeoutMs)
             ? HAL_OK
             : HAL_TIMEOUT;
}

// The 32.768 kHz crystal sits in the backup domain. A crystal that does not
// start within LSE_STARTUP_TIMEOUT is reported as HAL_TIMEOUT.
HAL_StatusTypeDef configureLse(const RCC_OscInitTypeDef& osc) {
  const uint32_t state = osc.LSEState;
  if (state != RCC_LSE_OFF && state != RCC_LSE_ON && state != RCC_LSE_BYPASS) return HAL_ERROR;

  bool pwrClockWasOff = false;
  if (!openBackupDomain(pwrClockWasOff)) {
    closeBackupDomain(pwrClockWasOff);
    return HAL_TIMEOUT;
  }

  HAL_StatusTypeDef status = HAL_OK;
  const uint32_t bits = RCC_BDCR::LSEON | RCC_BDCR::LSEBYP;
  if ((RCC->BDCR & bits) != state) {
    // LSEBYP can be written only while the oscillator is off (RM0383 6.3.20).
    if ((RCC->BDCR & RCC_BDCR::LSEON) != 0U) {
      RCC->BDCR &= ~RCC_BDCR::LSEON;
      if (!waitForBits(RCC->BDCR, RCC_BDCR::LSERDY, 0U, LSE_STARTUP_TIMEOUT)) status = HAL_TIMEOUT;
    }
    if (status == HAL_OK) {
      modify(RCC->BDCR, RCC_BDCR::LSEBYP, state & RCC_BDCR::LSEBYP);
      if ((state & RCC_BDCR::LSEON) != 0U) RCC->BDCR |= RCC_BDCR::LSEON;
    }
  }
  if (status == HAL_OK) {
    const uint32_t ready = state == RCC_LSE_OFF ? 0U : RCC_BDCR::LSERDY;
    if (!waitForBits(RCC->BDCR, RCC_BDCR::LSERDY, ready, LSE_STARTUP_TIMEOUT)) status = HAL_TIMEOUT;
  }
  closeBackupDomain(pwrClockWasOff);
  return status;
}

// ---- Main PLL

// The PLLCFGR fields for a PLL set-up, or false if it breaks a limit.
bool pllFields(const RCC_PLLInitTypeDef& pll, uint32_t& fields) {
  if (pll.PLLSource != RCC_PLLSOURCE_HSI && pll.PLLSource != RCC_PLLSOURCE_HSE) return false;
  if (pll.PLLM < 2U || pll.PLLM > 63U || pll.PLLN < 50U || pll.PLLN > 432U || pll.PLLQ < 2U ||
      pll.PLLQ > 15U) {
    return false;
  }
  if (pll.PLLP != RCC_PLLP_DIV2 && pll.PLLP != RCC_PLLP_DIV4 && pll.PLLP != RCC_PLLP_DIV6 &&
      pll.PLLP != RCC_PLLP_DIV8) {
    return false;
  }
  const uint32_t inputHz = (pll.PLLSource == RCC_PLLSOURCE_HSE ? HSE_VALUE : HSI_VALUE) / pll.PLLM;
  const uint64_t vcoHz = static_cast<uint64_t>(inputHz) * pll.PLLN;
  if (inputHz < RCC_PLLCFGR::VCO_INPUT_MIN_HZ || inputHz > RCC_PLLCFGR::VCO_INPUT_MAX_HZ ||
      vcoHz < RCC_PLLCFGR::VCO_OUTPUT_MIN_HZ || vcoHz > RCC_PLLCFGR::VCO_OUTPUT_MAX_HZ ||
      vcoHz / pll.PLLP > RCC_LIMITS::SYSCLK_MAX_HZ) {
    return false;
  }
  fields = pll.PLLSource | (pll.PLLM << RCC_PLLCFGR::PLLM_Pos) | (pll.PLLN << RCC_PLLCFGR::PLLN_Pos) |
           (((pll.PLLP >> 1) - 1U) << RCC_PLLCFGR::PLLP_Pos) | (pll.PLLQ << RCC_PLLCFGR::PLLQ_Pos);
  return true;
}

constexpr uint32_t kPllFieldsMsk = RCC_PLLCFGR::PLLSRC | RCC_PLLCFGR::PLLM_Msk | RCC_PLLCFGR::PLLN_Msk |
                                   RCC_PLLCFGR::PLLP_Msk | RCC_PLLCFGR::PLLQ_Msk;

HAL_StatusTypeDef configurePll(const RCC_OscInitTypeDef& osc) {
  const RCC_PLLInitTypeDef& pll = osc.PLL;
  if (pll.PLLState != RCC_PLL_OFF && pll.PLLState != RCC_PLL_ON) return HAL_ERROR;
  uint32_t fields = 0U;
  if (pll.PLLState == RCC_PLL_ON && !pllFields(pll, fields)) return HAL_ERROR;

  // The PLL that clocks the system cannot stop or change.
  if (pllIsSystemClock()) {
    const bool unchanged = pll.PLLState == RCC_PLL_ON && (RCC->PLLCFGR & kPllFieldsMsk) == fields;
    return unchanged ? HAL_OK : HAL_ERROR;
  }

  // The configuration may change only while the PLL is off (RM0383 6.3.2).
  RCC->CR &= ~RCC_CR::PLLON;
  if (!waitForBits(RCC->CR, RCC_CR::PLLRDY, 0U, f411::kOscillatorTimeoutMs)) return HAL_TIMEOUT;
  if (pll.PLLState == RCC_PLL_OFF) return HAL_OK;

  modify(RCC->PLLCFGR, kPllFieldsMsk, fields);
  RCC->CR |= RCC_CR::PLLON;
  return waitForBits(RCC->CR, RCC_CR::PLLRDY, RCC_CR::PLLRDY, f411::kOscillatorTimeoutMs) ? HAL_OK
                                                                                          : HAL_TIMEOUT;
}

// ---- System clock

uint32_t flashLatency() {
  return (FLASH->ACR & FLASH_ACR::LATENCY_Msk) >> FLASH_ACR::LATENCY_Pos;
}

// The new wait states count only once FLASH_ACR reads them back (RM0383
// 3.4.1, "Increasing the CPU frequency").
bool setFlashLatency(uint32_t latency) {
  modify(FLASH->ACR, FLASH_ACR::LATENCY_Msk, latency << FLASH_ACR::LATENCY_Pos);
  return flashLatency() == latency;
}

bool validAhbDivider(uint32_t divider) {
  return divider == RCC_SYSCLK_DIV1 || (divider >= RCC_SYSCLK_DIV2 && divider <= RCC_SYSCLK_DIV512 &&
                                        (divider & ~RCC_CFGR::HPRE_Msk) == 0U);
}

bool validApbDivider(uint32_t divider) {
  return divider == RCC_HCLK_DIV1 || divider == RCC_HCLK_DIV2 || divider == RCC_HCLK_DIV4 ||
         divider == RCC_HCLK_DIV8 || divider == RCC_HCLK_DIV16;
}

bool sourceReady(uint32_t source) {
  switch (source) {
    case RCC_SYSCLKSOURCE_HSI:
      return (RCC->CR & RCC_CR::HSIRDY) != 0U;
    case RCC_SYSCLKSOURCE_HSE:
      return (RCC->CR & RCC_CR::HSERDY) != 0U;
    case RCC_SYSCLKSOURCE_PLLCLK:
      return (RCC->CR & RCC_CR::PLLRDY) != 0U;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

// Oscillators in the order HSE, HSI, LSI, LSE, PLL; the first failure ends
// the call with its status.
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct) {
  if (RCC_OscInitStruct == nullptr) return HAL_ERROR;
  const RCC_OscInitTypeDef& osc = *RCC_OscInitStruct;
  const uint32_t types = osc.OscillatorType;
  if ((types & ~(RCC_OSCILLATORTYPE_HSE | RCC_OSCILLATORTYPE_HSI | RCC_OSCILLATORTYPE_LSE |
                 RCC_OSCILLATORTYPE_LSI)) != 0U) {
    return HAL_ERROR;
  }

  HAL_StatusTypeDef status = HAL_OK;
  if ((types & RCC_OSCILLATORTYPE_HSE) != 0U) status = configureHse(osc);
  if (status == HAL_OK && (types & RCC_OSCILLATORTYPE_HSI) != 0U) status = configureHsi(osc);
  if (status == HAL_OK && (types & RCC_OSCILLATORTYPE_LSI) != 0U) status = configureLsi(osc);
  if (status == HAL_OK && (types & RCC_OSCILLATORTYPE_LSE) != 0U) status = configureLse(osc);
  if (status == HAL_OK && osc.PLL.PLLState != RCC_PLL_NONE) status = configurePll(osc);
  return status;
}

// Switches the system clock and the bus dividers. The flash gets its new
// wait states before the clock rises and keeps the old ones until it has
// fallen; SystemCoreClock and the 1 ms SysTick follow the new HCLK.
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency) {
  if (RCC_ClkInitStruct == nullptr || FLatency > (FLASH_ACR::LATENCY_Msk >> FLASH_ACR::LATENCY_Pos)) {
    return HAL_ERROR;
  }
  const RCC_ClkInitTypeDef& clk = *RCC_ClkInitStruct;
  const uint32_t types = clk.ClockType;
  const bool sysclk = (types & RCC_CLOCKTYPE_SYSCLK) != 0U;
  const bool hclk = (types & RCC_CLOCKTYPE_HCLK) != 0U;
  const bool pclk1 = (types & RCC_CLOCKTYPE_PCLK1) != 0U;
  const bool pclk2 = (types & RCC_CLOCKTYPE_PCLK2) != 0U;
  if ((hclk && !validAhbDivider(clk.AHBCLKDivider)) || (pclk1 && !validApbDivider(clk.APB1CLKDivider)) ||
      (pclk2 && !validApbDivider(clk.APB2CLKDivider))) {
    return HAL_ERROR;
  }
  if (sysclk && !sourceReady(clk.SYSCLKSource)) return HAL_ERROR;

  if (FLatency > flashLatency() && !setFlashLatency(FLatency)) return HAL_ERROR;

  if (hclk) {
    // Both APB buses at their slowest while HCLK changes, so that neither
    // passes its limit in between (RM0383 6.2: APB1 50 MHz, APB2 100 MHz).
    RCC->CFGR |= (pclk1 ? RCC_CFGR::PPRE1_Msk : 0U) | (pclk2 ? RCC_CFGR::PPRE2_Msk : 0U);
    modify(RCC->CFGR, RCC_CFGR::HPRE_Msk, clk.AHBCLKDivider);
  }

  if (sysclk) {
    modify(RCC->CFGR, RCC_CFGR::SW_Msk, clk.SYSCLKSource << RCC_CFGR::SW_Pos);
    if (!waitForBits(RCC->CFGR, RCC_CFGR::SWS_Msk, clk.SYSCLKSource << RCC_CFGR::SWS_Pos,
                     f411::kClockSwitchTimeoutMs)) {
      return HAL_TIMEOUT;
    }
  }

  if (FLatency < flashLatency() && !setFlashLatency(FLatency)) return HAL_ERROR;

  if (pclk1 || pclk2) {
    modify(RCC->CFGR, (pclk1 ? RCC_CFGR::PPRE1_Msk : 0U) | (pclk2 ? RCC_CFGR::PPRE2_Msk : 0U),
           (pclk1 ? clk.APB1CLKDivider : 0U) | (pclk2 ? clk.APB2CLKDivider << 3 : 0U));
  }

  SystemCoreClock =
      HAL_RCC_GetSysClockFreq() >> AHBPrescTable[(RCC->CFGR & RCC_CFGR::HPRE_Msk) >> RCC_CFGR::HPRE_Pos];
  return HAL_InitTick(uwTickPrio);
}

// The real-time clock's source (RCC_BDCR.RTCSEL). Once set, the source can
// change only through a reset of the backup domain, which this call makes,
// keeping the LSE as it was (RM0383 6.3.20).
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit) {
  if (PeriphClkInit == nullptr) return HAL_ERROR;
  // The I2S clock (PLLI2S) has no settings in this structure.
  if ((PeriphClkInit->PeriphClockSelection & ~RCC_PERIPHCLK_RTC) != 0U) return HAL_ERROR;
  if ((PeriphClkInit->PeriphClockSelection & RCC_PERIPHCLK_RTC) == 0U) return HAL_OK;

  const uint32_t source = PeriphClkInit->RTCClockSelection;
  if (source != RCC_RTCCLKSOURCE_NO_CLK && source != RCC_RTCCLKSOURCE_LSE && source != RCC_RTCCLKSOURCE_LSI) {
    return HAL_ERROR;
  }

  bool pwrClockWasOff = false;
  if (!openBackupDomain(pwrClockWasOff)) {
    closeBackupDomain(pwrClockWasOff);
    return HAL_TIMEOUT;
  }

  HAL_StatusTypeDef status = HAL_OK;
  const uint32_t current = RCC->BDCR & RCC_BDCR::RTCSEL_Msk;
  if (current != RCC_RTCCLKSOURCE_NO_CLK && current != source) {
    const uint32_t kept = RCC->BDCR & ~RCC_BDCR::RTCSEL_Msk;
    RCC->BDCR = kept | RCC_BDCR::BDRST;
    RCC->BDCR = kept;
    if ((kept & RCC_BDCR::LSEON) != 0U &&
        !waitForBits(RCC->BDCR, RCC_BDCR::LSERDY, RCC_BDCR::LSERDY, LSE_STARTUP_TIMEOUT)) {
      status = HAL_TIMEOUT;
    }
  }
  if (status == HAL_OK) modify(RCC->BDCR, RCC_BDCR::RTCSEL_Msk, source);
  closeBackupDomain(pwrClockWasOff);
  return status;
}

// SYSCLK from the source that RCC_CFGR.SWS reports: HSI, HSE, or the PLL's
// f(input) / PLLM * PLLN / PLLP.
uint32_t HAL_RCC_GetSysClockFreq(void) {
  switch (systemClockSource()) {
    case RCC_CFGR::SW_HSE:
      return HSE_VALUE;
    case RCC_CFGR::SW_PLL: {
      const uint32_t cfg = RCC->PLLCFGR;
      const uint32_t m = (cfg & RCC_PLLCFGR::PLLM_Msk) >> RCC_PLLCFGR::PLLM_Pos;
      const uint32_t n = (cfg & RCC_PLLCFGR::PLLN_Msk) >> RCC_PLLCFGR::PLLN_Pos;
      const uint32_t p = (((cfg & RCC_PLLCFGR::PLLP_Msk) >> RCC_PLLCFGR::PLLP_Pos) + 1U) * 2U;
      if (m < 2U) return HSI_VALUE;  // not a valid PLL set-up
      const uint64_t input = (cfg & RCC_PLLCFGR::PLLSRC) != 0U ? HSE_VALUE : HSI_VALUE;
      return static_cast<uint32_t>(input * n / m / p);
    }
    default:
      return HSI_VALUE;
  }
}

uint32_t HAL_RCC_GetPCLK1Freq(void) {
  return SystemCoreClock >> APBPrescTable[(RCC->CFGR & RCC_CFGR::PPRE1_Msk) >> RCC_CFGR::PPRE1_Pos];
}

uint32_t HAL_RCC_GetPCLK2Freq(void) {
  return SystemCoreClock >> APBPrescTable[(RCC->CFGR & RCC_CFGR::PPRE2_Msk) >> RCC_CFGR::PPRE2_Pos];
}

}  // extern "C"
