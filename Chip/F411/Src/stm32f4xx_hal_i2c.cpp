// I2C in master/slave mode (RM0383 chapter 18): bus timing and own
// addresses.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_i2c.h"

namespace {

using f411::modify;

constexpr uint32_t kStandardModeMaxHz = 100000U;
constexpr uint32_t kFastModeMaxHz = 400000U;
// Least APB1 clock for each mode, and the most CR2.FREQ takes (RM0383
// 18.6.2).
constexpr uint32_t kStandardModeMinPclk = 2000000U;
constexpr uint32_t kFastModeMinPclk = 4000000U;
constexpr uint32_t kMaxPclk = 50000000U;
// Least CCR value in standard mode (RM0383 18.6.8).
constexpr uint32_t kStandardModeMinCcr = 4U;

bool knownI2c(const I2C_TypeDef* i2c) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(i2c);
  return address == I2C1_BASE || address == APB1PERIPH_BASE + 0x5800U || address == APB1PERIPH_BASE + 0x5C00U;
}

uint32_t divideRoundingUp(uint32_t a, uint32_t b) {
  return (a + b - 1U) / b;
}

// CCR for the SCL clock, rounded up so that the bus never runs faster than
// asked (RM0383 18.6.8): standard mode T(high) = T(low) = CCR T(PCLK1);
// fast mode T(low) = 2 T(high), or 16/9 T(high) with DUTY, T(high) = CCR
// T(PCLK1), or 9 CCR T(PCLK1) with DUTY.
uint32_t clockControl(uint32_t pclk, uint32_t speed, uint32_t duty) {
  if (speed <= kStandardModeMaxHz) {
    const uint32_t ccr = divideRoundingUp(pclk, 2U * speed);
    return ccr < kStandardModeMinCcr ? kStandardModeMinCcr : ccr;
  }
  const uint32_t ccr =
      duty == I2C_DUTYCYCLE_2 ? divideRoundingUp(pclk, 3U * speed) : divideRoundingUp(pclk, 25U * speed);
  return I2C_CCR::FS | duty | (ccr == 0U ? 1U : ccr);
}

// The longest SCL rise time in PCLK1 periods, plus one (RM0383 18.6.9):
// 1000 ns in standard mode, 300 ns in fast mode.
uint32_t riseTime(uint32_t pclkMHz, uint32_t speed) {
  return speed <= kStandardModeMaxHz ? pclkMHz + 1U : pclkMHz * 300U / 1000U + 1U;
}

bool validInit(const I2C_InitTypeDef& init) {
  return init.ClockSpeed > 0U && init.ClockSpeed <= kFastModeMaxHz &&
         (init.DutyCycle == I2C_DUTYCYCLE_2 || init.DutyCycle == I2C_DUTYCYCLE_16_9) &&
         (init.AddressingMode == I2C_ADDRESSINGMODE_7BIT ||
          init.AddressingMode == I2C_ADDRESSINGMODE_10BIT) &&
         init.OwnAddress1 <= I2C_OAR1::ADD_Msk &&
         (init.DualAddressMode == I2C_DUALADDRESS_DISABLE ||
          init.DualAddressMode == I2C_DUALADDRESS_ENABLE) &&
         (init.OwnAddress2 & ~I2C_OAR2::ADD2_Msk) == 0U &&
         (init.GeneralCallMode == I2C_GENERALCALL_DISABLE ||
          init.GeneralCallMode == I2C_GENERALCALL_ENABLE) &&
         (init.NoStretchMode == I2C_NOSTRETCH_DISABLE || init.NoStretchMode == I2C_NOSTRETCH_ENABLE);
}

}  // namespace

extern "C" {

// Timing registers are written with the peripheral disabled (RM0383 18.6.8,
// 18.6.9); a software reset first clears a bus state left over from before
// (RM0383 18.6.1, SWRST).
HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef* hi2c) {
  if (hi2c == nullptr || !knownI2c(hi2c->Instance) || !validInit(hi2c->Init)) return HAL_ERROR;
  const I2C_InitTypeDef& init = hi2c->Init;
  const uint32_t pclk = HAL_RCC_GetPCLK1Freq();
  const uint32_t minPclk = init.ClockSpeed <= kStandardModeMaxHz ? kStandardModeMinPclk : kFastModeMinPclk;
  if (pclk < minPclk || pclk > kMaxPclk) return HAL_ERROR;

  if (hi2c->State == HAL_I2C_STATE_RESET) {
    hi2c->Lock = HAL_UNLOCKED;
    HAL_I2C_MspInit(hi2c);
  }
  hi2c->State = HAL_I2C_STATE_BUSY;
  I2C_TypeDef* const i2c = hi2c->Instance;

  i2c->CR1 &= ~I2C_CR1::PE;
  i2c->CR1 |= I2C_CR1::SWRST;
  i2c->CR1 &= ~I2C_CR1::SWRST;

  const uint32_t pclkMHz = pclk / 1000000U;
  modify(i2c->CR2, I2C_CR2::FREQ_Msk, pclkMHz);
  modify(i2c->TRISE, I2C_TRISE::TRISE_Msk, riseTime(pclkMHz, init.ClockSpeed));
  modify(i2c->CCR, I2C_CCR::FS | I2C_CCR::DUTY | I2C_CCR::CCR_Msk,
         clockControl(pclk, init.ClockSpeed, init.DutyCycle));
  modify(i2c->CR1, I2C_CR1::ENGC | I2C_CR1::NOSTRETCH, init.GeneralCallMode | init.NoStretchMode);
  // ADDMODE and the bit 14 that is to be kept at 1 come with AddressingMode.
  i2c->OAR1 = init.AddressingMode | init.OwnAddress1;
  modify(i2c->OAR2, I2C_OAR2::ENDUAL | I2C_OAR2::ADD2_Msk, init.DualAddressMode | init.OwnAddress2);
  i2c->CR1 |= I2C_CR1::PE;

  hi2c->ErrorCode = 0U;
  hi2c->State = HAL_I2C_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_I2C_MspInit(I2C_HandleTypeDef* hi2c) {
  (void)hi2c;
}

}  // extern "C"
