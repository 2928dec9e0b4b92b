// USART in asynchronous mode (RM0383 chapter 19): frame format, direction,
// flow control and baud rate.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_usart.h"

namespace {

using f411::modify;

constexpr uintptr_t kUsart1Base = USART1_BASE;
constexpr uintptr_t kUsart6Base = APB2PERIPH_BASE + 0x1400U;

bool onApb2(const USART_TypeDef* usart) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(usart);
  return address == kUsart1Base || address == kUsart6Base;
}

bool knownUsart(const USART_TypeDef* usart) {
  return onApb2(usart) || usart == USART2;
}

// USARTDIV = f(PCLK) / (8 (2 - OVER8) baud) in BRR's fixed point: four
// fraction bits with 16-fold oversampling, three with 8-fold (bit 3 then
// stays 0), rounded to the nearest step (RM0383 19.3.4). 0 if the rate
// cannot be reached.
uint32_t baudRateRegister(uint32_t pclk, uint32_t baud, bool over8) {
  if (baud == 0U) return 0U;
  // In units of 1/16 (OVER8 = 0) or 1/8 (OVER8 = 1) of USARTDIV the divider
  // is f(PCLK) / baud in both cases.
  const uint32_t steps = static_cast<uint32_t>((static_cast<uint64_t>(pclk) + baud / 2U) / baud);
  const uint32_t fractionBits = over8 ? 3U : 4U;
  const uint32_t mantissa = steps >> fractionBits;
  if (mantissa == 0U || mantissa > (USART_BRR::DIV_Mantissa_Msk >> USART_BRR::DIV_Mantissa_Pos)) return 0U;
  return (mantissa << USART_BRR::DIV_Mantissa_Pos) | (steps & ((1U << fractionBits) - 1U));
}

bool validInit(const UART_InitTypeDef& init) {
  return (init.WordLength == UART_WORDLENGTH_8B || init.WordLength == UART_WORDLENGTH_9B) &&
         (init.StopBits == UART_STOPBITS_1 || init.StopBits == UART_STOPBITS_2) &&
         (init.Parity == UART_PARITY_NONE || init.Parity == UART_PARITY_EVEN ||
          init.Parity == UART_PARITY_ODD) &&
         init.Mode != 0U && (init.Mode & ~UART_MODE_TX_RX) == 0U &&
         (init.HwFlowCtl & ~UART_HWCONTROL_RTS_CTS) == 0U &&
         (init.OverSampling == UART_OVERSAMPLING_16 || init.OverSampling == UART_OVERSAMPLING_8);
}

}  // namespace

extern "C" {

// The USART is disabled while its format changes (M, PCE and PS are
// writable only with UE clear in practice, RM0383 19.6.4) and enabled
// again with the new settings; smartcard, IrDA, half-duplex, LIN and clock
// output are off.
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart) {
  if (huart == nullptr || !knownUsart(huart->Instance) || !validInit(huart->Init)) return HAL_ERROR;
  const UART_InitTypeDef& init = huart->Init;
  if (huart->gState == HAL_UART_STATE_RESET) {
    huart->Lock = HAL_UNLOCKED;
    HAL_UART_MspInit(huart);
  }
  const bool over8 = init.OverSampling == UART_OVERSAMPLING_8;
  const uint32_t pclk = onApb2(huart->Instance) ? HAL_RCC_GetPCLK2Freq() : HAL_RCC_GetPCLK1Freq();
  const uint32_t brr = baudRateRegister(pclk, init.BaudRate, over8);
  if (brr == 0U) return HAL_ERROR;

  huart->gState = HAL_UART_STATE_BUSY;
  USART_TypeDef* const usart = huart->Instance;
  usart->CR1 &= ~USART_CR1::UE;
  modify(usart->CR2, USART_CR2::STOP_Msk | USART_CR2::LINEN | USART_CR2::CLKEN, init.StopBits);
  modify(usart->CR3, USART_CR3::RTSE | USART_CR3::CTSE | USART_CR3::SCEN | USART_CR3::HDSEL | USART_CR3::IREN,
         init.HwFlowCtl);
  usart->BRR = brr;
  modify(usart->CR1,
         USART_CR1::M | USART_CR1::PCE | USART_CR1::PS | USART_CR1::TE | USART_CR1::RE | USART_CR1::OVER8,
         init.WordLength | init.Parity | init.Mode | init.OverSampling | USART_CR1::UE);

  huart->ErrorCode = 0U;
  huart->gState = HAL_UART_STATE_READY;
  huart->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

__attribute__((weak)) void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  (void)huart;
}

}  // extern "C"
