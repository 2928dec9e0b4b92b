/*
 * Checks UART and I2C handles and writes their settings into the peripheral registers, as the
 * HAL's init calls do. Both methods take the same path: find the peripheral in a table by its base
 * address, refuse bad settings, run the application's MspInit hook if the handle is still in its
 * reset state, test the bus clock, then program the registers with the peripheral disabled. The
 * clock test has to follow the hook, because applications usually switch the clock on there. The
 * object holds no state of its own; progress is recorded in the handle.
 */
#include "SerialPorts.h"

#include "Chip.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

// clockBit is a bit of RCC_APB2ENR when apb2 is true and of RCC_APB1ENR otherwise, so read the two
// together. The base is an integer because a constexpr table cannot hold a pointer made by
// reinterpret_cast.
struct UsartInfo {
  std::uintptr_t base;
  const char* name;
  bool apb2;
  std::uint32_t clockBit;
};

constexpr UsartInfo kUsarts[] = {
    {0x40011000U, "USART1", true, RCC_APB2ENR::USART1EN},
    {USART2_BASE, "USART2", false, RCC_APB1ENR::USART2EN},
    {0x40011400U, "USART6", true, RCC_APB2ENR::USART6EN},
};

// There is no bus flag as in UsartInfo: these interfaces sit on APB1, so clockBit is tested
// against RCC_APB1ENR.
struct I2cInfo {
  std::uintptr_t base;
  const char* name;
  std::uint32_t clockBit;
};

constexpr I2cInfo kI2cs[] = {
    {I2C1_BASE, "I2C1", RCC_APB1ENR::I2C1EN},
    {0x40005800U, "I2C2", RCC_APB1ENR::I2C2EN},
    {0x40005C00U, "I2C3", RCC_APB1ENR::I2C3EN},
};

// A request of exactly this speed is still standard mode; 100001 Hz already selects fast mode.
constexpr std::uint32_t kStandardModeMaxHz = 100000U;
constexpr std::uint32_t kFastModeMaxHz = 400000U;

}  // namespace

// The settings are checked before the hook runs and before the first register write, so a refused
// call leaves the handle and the peripheral as they were.
HAL_StatusTypeDef SerialPorts::uartInit(UART_HandleTypeDef* huart) {
  if (huart == nullptr) return chip_.refuse("huart is null");
  const UsartInfo* info = nullptr;
  for (const UsartInfo& u : kUsarts) {
    // Matching is by address alone; a null Instance or another peripheral's address leaves info
    // null and is refused below.
    if (reinterpret_cast<USART_TypeDef*>(u.base) == huart->Instance) info = &u;
  }
  if (info == nullptr) return chip_.refuse("Instance " + addressText(huart->Instance) + " is not a USART");
  const UART_InitTypeDef& in = huart->Init;
  if (in.WordLength != UART_WORDLENGTH_8B && in.WordLength != UART_WORDLENGTH_9B) {
    return chip_.refuse(notOneOf("Init.WordLength", in.WordLength, "UART_WORDLENGTH_8B, UART_WORDLENGTH_9B"));
  }
  if (in.StopBits != UART_STOPBITS_1 && in.StopBits != UART_STOPBITS_2) {
    return chip_.refuse(notOneOf("Init.StopBits", in.StopBits, "UART_STOPBITS_1, UART_STOPBITS_2"));
  }
  if (in.Parity != UART_PARITY_NONE && in.Parity != UART_PARITY_EVEN && in.Parity != UART_PARITY_ODD) {
    return chip_.refuse(
        notOneOf("Init.Parity", in.Parity, "UART_PARITY_NONE, UART_PARITY_EVEN, UART_PARITY_ODD"));
  }
  // A mask test: RX, TX or both pass, while an empty mode or a stray bit is refused.
  if (in.Mode == 0 || (in.Mode & ~UART_MODE_TX_RX) != 0)
    return chip_.refuse(notOneOf("Init.Mode", in.Mode, "UART_MODE_RX, UART_MODE_TX, UART_MODE_TX_RX"));
  if ((in.HwFlowCtl & ~UART_HWCONTROL_RTS_CTS) != 0)
    return chip_.refuse(notOneOf("Init.HwFlowCtl", in.HwFlowCtl, "UART_HWCONTROL_x"));
  if (in.OverSampling != UART_OVERSAMPLING_16 && in.OverSampling != UART_OVERSAMPLING_8) {
    return chip_.refuse(
        notOneOf("Init.OverSampling", in.OverSampling, "UART_OVERSAMPLING_16, UART_OVERSAMPLING_8"));
  }
  // The peripheral clock must reach 8 (or 16) times the baud rate.
  const std::uint32_t pclk = info->apb2 ? chip_.rcc().halPclk2Freq() : chip_.rcc().halPclk1Freq();
  const std::uint32_t samples = in.OverSampling == UART_OVERSAMPLING_8 ? 8U : 16U;
  // The limit keeps the divider at 1 or more. With a 16 MHz clock and 16x oversampling the highest
  // rate is 1000000 baud, which gives BRR 16: mantissa 1, fraction 0.
  if (in.BaudRate == 0 || in.BaudRate > pclk / samples) {
    return chip_.refuse(outOfRange("Init.BaudRate", in.BaudRate, 1, pclk / samples));
  }
  // Only a handle in the reset state gets the hook; a second init of a ready handle goes straight
  // to the registers.
  if (huart->gState == HAL_UART_STATE_RESET) {
    huart->Lock = HAL_UNLOCKED;
    if (auto hook = chip_.hook<void (*)(UART_HandleTypeDef*)>("HAL_UART_MspInit")) hook(huart);
  }
  const bool clocked = info->apb2 ? Rcc::apb2Enabled(info->clockBit) : Rcc::apb1Enabled(info->clockBit);
  if (!clocked) {
    chip_.fault(std::string(info->name) + "'s clock is off (RCC_" + (info->apb2 ? "APB2" : "APB1") + "ENR." +
                info->name + "EN): its registers cannot be set up");
  }
  huart->gState = HAL_UART_STATE_BUSY;
  USART_TypeDef* const u = huart->Instance;
  // The USART is disabled while its frame format and baud rate change, and enabled again as the
  // last register write.
  u->CR1 &= ~USART_CR1::UE;
  u->CR2 = (u->CR2 & ~USART_CR2::STOP_Msk) | in.StopBits;
  // The Init values already sit at their register bit positions, so they are ORed in unshifted
  // once the old fields are cleared.
  u->CR1 = (u->CR1 & ~(USART_CR1::M | USART_CR1::PCE | USART_CR1::PS | USART_CR1::TE | USART_CR1::RE |
                       USART_CR1::OVER8)) |
           in.WordLength | in.Parity | in.Mode | in.OverSampling;
  u->CR3 = (u->CR3 & ~(USART_CR3::RTSE | USART_CR3::CTSE)) | in.HwFlowCtl;
  // USARTDIV = fCK / (8 x (2 - OVER8) x baud), mantissa and a 4-bit (or, at
  // 8x oversampling, 3-bit) fraction, rounded (RM0383 19.3.4).
  const std::uint32_t sixteenths =
      static_cast<std::uint32_t>((std::uint64_t{pclk} * 16U / samples + in.BaudRate / 2U) / in.BaudRate);
  // 16 MHz at 115200 baud gives 139 sixteenths, BRR 0x8B. With 8x oversampling it gives 278
  // (0x116); the low digit counts sixteenths but the field holds eighths, so 6 becomes 3 and BRR
  // is 0x113.
  u->BRR = samples == 16U ? sixteenths : ((sixteenths & ~0xFU) | ((sixteenths & 0xFU) >> 1U));
  u->SR = USART_SR::RESET_VALUE;
  u->CR1 |= USART_CR1::UE;
  huart->ErrorCode = 0;
  huart->gState = HAL_UART_STATE_READY;
  huart->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

// Unlike uartInit, this can still refuse after the hook has run, because the PCLK1 limit is
// checked late; State has not been set to BUSY by then.
HAL_StatusTypeDef SerialPorts::i2cInit(I2C_HandleTypeDef* hi2c) {
  if (hi2c == nullptr) return chip_.refuse("hi2c is null");
  const I2cInfo* info = nullptr;
  for (const I2cInfo& i : kI2cs) {
    if (reinterpret_cast<I2C_TypeDef*>(i.base) == hi2c->Instance) info = &i;
  }
  if (info == nullptr)
    return chip_.refuse("Instance " + addressText(hi2c->Instance) + " is not an I2C interface");
  const I2C_InitTypeDef& in = hi2c->Init;
  if (in.ClockSpeed == 0 || in.ClockSpeed > kFastModeMaxHz)
    return chip_.refuse(outOfRange("Init.ClockSpeed", in.ClockSpeed, 1, kFastModeMaxHz));
  if (in.DutyCycle != I2C_DUTYCYCLE_2 && in.DutyCycle != I2C_DUTYCYCLE_16_9) {
    return chip_.refuse(notOneOf("Init.DutyCycle", in.DutyCycle, "I2C_DUTYCYCLE_2, I2C_DUTYCYCLE_16_9"));
  }
  if (in.OwnAddress1 > 0x3FFU) return chip_.refuse(outOfRange("Init.OwnAddress1", in.OwnAddress1, 0, 0x3FF));
  if (in.AddressingMode != I2C_ADDRESSINGMODE_7BIT && in.AddressingMode != I2C_ADDRESSINGMODE_10BIT) {
    return chip_.refuse(notOneOf("Init.AddressingMode", in.AddressingMode,
                                 "I2C_ADDRESSINGMODE_7BIT, I2C_ADDRESSINGMODE_10BIT"));
  }
  if (in.DualAddressMode != I2C_DUALADDRESS_DISABLE && in.DualAddressMode != I2C_DUALADDRESS_ENABLE) {
    return chip_.refuse(notOneOf("Init.DualAddressMode", in.DualAddressMode, "I2C_DUALADDRESS_x"));
  }
  // Bit 0 and the bits above 7 must be clear: 0x64 passes, 0x65 does not.
  if ((in.OwnAddress2 & ~0xFEU) != 0)
    return chip_.refuse("Init.OwnAddress2 " + hex(in.OwnAddress2) +
                        " is not a 7-bit address shifted left by one");
  if (in.GeneralCallMode != I2C_GENERALCALL_DISABLE && in.GeneralCallMode != I2C_GENERALCALL_ENABLE) {
    return chip_.refuse(notOneOf("Init.GeneralCallMode", in.GeneralCallMode, "I2C_GENERALCALL_x"));
  }
  if (in.NoStretchMode != I2C_NOSTRETCH_DISABLE && in.NoStretchMode != I2C_NOSTRETCH_ENABLE) {
    return chip_.refuse(notOneOf("Init.NoStretchMode", in.NoStretchMode, "I2C_NOSTRETCH_x"));
  }
  if (hi2c->State == HAL_I2C_STATE_RESET) {
    hi2c->Lock = HAL_UNLOCKED;
    if (auto hook = chip_.hook<void (*)(I2C_HandleTypeDef*)>("HAL_I2C_MspInit")) hook(hi2c);
  }
  if (!Rcc::apb1Enabled(info->clockBit)) {
    chip_.fault(std::string(info->name) + "'s clock is off (RCC_APB1ENR." + info->name +
                "EN): its registers cannot be set up");
  }
  // The interface needs PCLK1 of at least 2 MHz in standard mode, 4 MHz in
  // fast mode (RM0383 18.6.2).
  const std::uint32_t pclk = chip_.rcc().halPclk1Freq();
  const bool fast = in.ClockSpeed > kStandardModeMaxHz;
  // Read after the hook, so a clock change made there counts.
  if (pclk < (fast ? 4000000U : 2000000U)) {
    return chip_.refuse("PCLK1 " + std::to_string(pclk) + " Hz is too slow for " +
                        std::to_string(in.ClockSpeed) + " Hz");
  }
  hi2c->State = HAL_I2C_STATE_BUSY;
  I2C_TypeDef* const i = hi2c->Instance;
  i->CR1 &= ~I2C_CR1::PE;
  // The bit must be cleared again, since the interface is held in reset for as long as it is set.
  i->CR1 |= I2C_CR1::SWRST;
  i->CR1 &= ~I2C_CR1::SWRST;
  // Whole megahertz, rounded down; the check above guarantees at least 2.
  const std::uint32_t mhz = pclk / 1000000U;
  i->CR2 = (i->CR2 & ~0x3FU) | mhz;
  // Rise time: 1000 ns in standard mode, 300 ns in fast mode (RM0383 18.6.9).
  i->TRISE = fast ? mhz * 300U / 1000U + 1U : mhz + 1U;
  // SCL period: 2 x CCR (standard), 3 x CCR (fast, duty 2), 25 x CCR (fast,
  // 16/9) periods of PCLK1; rounded up so the bus never runs faster than asked.
  const std::uint32_t parts = !fast ? 2U : in.DutyCycle == I2C_DUTYCYCLE_2 ? 3U : 25U;
  // At 16 MHz, 100 kHz gives 80. 400 kHz with duty 2 gives 13.3, rounded up to 14, so the bus runs
  // at about 381 kHz.
  std::uint32_t ccr = (pclk + in.ClockSpeed * parts - 1U) / (in.ClockSpeed * parts);
  if (!fast && ccr < 4U) ccr = 4U;
  if (ccr == 0) ccr = 1U;
  // The duty setting goes in only with FS; in standard mode it is accepted but not written.
  i->CCR = (ccr & I2C_CCR::CCR_Msk) | (fast ? I2C_CCR::FS | in.DutyCycle : 0U);
  i->CR1 = (i->CR1 & ~(I2C_CR1::ENGC | I2C_CR1::NOSTRETCH)) | in.GeneralCallMode | in.NoStretchMode;
  i->OAR1 = in.AddressingMode | in.OwnAddress1;
  i->OAR2 = in.DualAddressMode | in.OwnAddress2;
  i->CR1 |= I2C_CR1::PE;
  hi2c->ErrorCode = 0;
  hi2c->State = HAL_I2C_STATE_READY;
  return HAL_OK;
}

}  // namespace vchip
