// Universal synchronous/asynchronous receiver-transmitter (RM0383 ch. 19).
#ifndef STM32F4XX_HAL_UART_H
#define STM32F4XX_HAL_UART_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// Holds the line settings and run state of one serial port, with constants already at their
// register positions. The caller fills Instance and Init in a handle, then calls HAL_UART_Init,
// which runs the HAL_UART_MspInit hook for pins and clocks.
typedef struct {
  uint32_t BaudRate;
  // Counts the parity bit too: eight data bits with parity need 9B, as 8B would leave seven.
  uint32_t WordLength;    // UART_WORDLENGTH_x
  uint32_t StopBits;      // UART_STOPBITS_x
  uint32_t Parity;        // UART_PARITY_x
  uint32_t Mode;          // UART_MODE_x
  uint32_t HwFlowCtl;     // UART_HWCONTROL_x
  uint32_t OverSampling;  // UART_OVERSAMPLING_x
} UART_InitTypeDef;

typedef enum {
  HAL_UART_STATE_RESET = 0x00U,
  HAL_UART_STATE_READY = 0x20U,
  // Keeps the READY bit and adds 0x04 (0x20 | 0x04 = 0x24).
  HAL_UART_STATE_BUSY = 0x24U,
  HAL_UART_STATE_ERROR = 0xE0U
} HAL_UART_StateTypeDef;

typedef struct __UART_HandleTypeDef {
  USART_TypeDef* Instance;
  UART_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_UART_StateTypeDef gState;
  volatile HAL_UART_StateTypeDef RxState;
  volatile uint32_t ErrorCode;
} UART_HandleTypeDef;

// USART_CR1 / CR2 / CR3 field values, in place (RM0383 19.6).
#define UART_WORDLENGTH_8B 0x00000000U
#define UART_WORDLENGTH_9B 0x00001000U
#define UART_STOPBITS_1 0x00000000U
// A CR2 value; bit 0x2000 has another meaning in CR1, so values of different registers must not be
// merged.
#define UART_STOPBITS_2 0x00002000U
#define UART_PARITY_NONE 0x00000000U
#define UART_PARITY_EVEN 0x00000400U
#define UART_PARITY_ODD 0x00000600U
#define UART_MODE_RX 0x00000004U
#define UART_MODE_TX 0x00000008U
#define UART_MODE_TX_RX 0x0000000CU
#define UART_HWCONTROL_NONE 0x00000000U
#define UART_HWCONTROL_RTS 0x00000100U
#define UART_HWCONTROL_CTS 0x00000200U
#define UART_HWCONTROL_RTS_CTS 0x00000300U
#define UART_OVERSAMPLING_16 0x00000000U
#define UART_OVERSAMPLING_8 0x00008000U

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart);
void HAL_UART_MspInit(UART_HandleTypeDef* huart);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_UART_H
