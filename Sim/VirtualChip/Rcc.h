// Reset and clock control, with the power controller's backup-domain access
// and the flash latency: the oscillators (the HSI, the LSI and the 32.768 kHz
// crystal start at once; this board has no external oscillator), the PLL, the
// bus dividers, and the frequencies that the rest of the chip runs at.
#pragma once

#include <cstdint>

#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class Rcc {
 public:
  explicit Rcc(Chip& chip);

  // ---- library calls ----
  HAL_StatusTypeDef oscConfig(const RCC_OscInitTypeDef* init);
  HAL_StatusTypeDef clockConfig(const RCC_ClkInitTypeDef* init, std::uint32_t latency);
  HAL_StatusTypeDef periphClockConfig(const RCC_PeriphCLKInitTypeDef* init);
  void setBackupAccess(bool enabled);
  std::uint32_t halSysClockFreq() const { return sysclkHz(); }
  std::uint32_t halHclkFreq() const;
  std::uint32_t halPclk1Freq() const;
  std::uint32_t halPclk2Freq() const;

  // ---- the clock tree as the registers set it ----
  std::uint32_t sysclkHz() const;
  std::uint32_t hclkHz() const;
  std::uint32_t pclk1Hz() const;
  std::uint32_t pclk2Hz() const;
  std::uint32_t timerClockHz(bool apb2) const;  // doubled when the APB divides
  std::uint32_t rtcClockHz() const;             // 0 while the RTC has no running clock
  bool lseReady() const;

  // Peripheral clock gates.
  static bool ahb1Enabled(std::uint32_t bit);
  static bool apb1Enabled(std::uint32_t bit);
  static bool apb2Enabled(std::uint32_t bit);

 private:
  void refreshReadyFlags() const;
  HAL_StatusTypeDef checkOscillators(const RCC_OscInitTypeDef& init) const;
  HAL_StatusTypeDef configureHse(std::uint32_t state);
  HAL_StatusTypeDef configureHsi(std::uint32_t state, std::uint32_t calibration);
  HAL_StatusTypeDef configureLsi(std::uint32_t state);
  HAL_StatusTypeDef configureLse(std::uint32_t state);
  HAL_StatusTypeDef configurePll(const RCC_PLLInitTypeDef& pll);
  HAL_StatusTypeDef setLatency(std::uint32_t latency);
  void checkOperatingPoint();

  Chip& chip_;
};

}  // namespace vchip
