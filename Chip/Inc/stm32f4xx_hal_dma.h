// DMA controller streams (RM0383 chapter 9).
#ifndef STM32F4XX_HAL_DMA_H
#define STM32F4XX_HAL_DMA_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// Describes one DMA stream and the transfers run on it. The settings from Channel to Priority are
// DMA_SxCR bits in place and can be ORed into one word, while FIFOMode belongs to DMA_SxFCR.
// HAL_DMA_Init prepares the handle, HAL_DMA_Start_IT begins a transfer, and HAL_DMA_IRQHandler
// takes the same handle when the stream interrupts. The handle must therefore outlive the
// transfer.
typedef struct {
  uint32_t Channel;              // DMA_CHANNEL_x
  uint32_t Direction;            // DMA_PERIPH_TO_MEMORY, ...
  uint32_t PeriphInc;            // DMA_PINC_x
  uint32_t MemInc;               // DMA_MINC_x
  uint32_t PeriphDataAlignment;  // DMA_PDATAALIGN_x
  uint32_t MemDataAlignment;     // DMA_MDATAALIGN_x
  uint32_t Mode;                 // DMA_NORMAL / DMA_CIRCULAR
  uint32_t Priority;             // DMA_PRIORITY_x
  uint32_t FIFOMode;             // DMA_FIFOMODE_x
  uint32_t FIFOThreshold;
  // Bursts need FIFO mode; in direct mode the hardware forces single transfers.
  uint32_t MemBurst;
  uint32_t PeriphBurst;
} DMA_InitTypeDef;

// Consecutive numbers, not bits, so compare for equality: ABORT (5) shares bits with both READY
// (1) and ERROR (4).
typedef enum {
  HAL_DMA_STATE_RESET = 0x00U,
  HAL_DMA_STATE_READY = 0x01U,
  HAL_DMA_STATE_BUSY = 0x02U,
  HAL_DMA_STATE_TIMEOUT = 0x03U,
  HAL_DMA_STATE_ERROR = 0x04U,
  HAL_DMA_STATE_ABORT = 0x05U
} HAL_DMA_StateTypeDef;

typedef struct __DMA_HandleTypeDef {
  DMA_Stream_TypeDef* Instance;
  DMA_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_DMA_StateTypeDef State;
  // Untyped because different peripherals can own a stream. A callback must cast it to the very
  // type given to __HAL_LINKDMA, as nothing checks the match.
  void* Parent;
  void (*XferCpltCallback)(struct __DMA_HandleTypeDef* hdma);
  void (*XferHalfCpltCallback)(struct __DMA_HandleTypeDef* hdma);
  void (*XferErrorCallback)(struct __DMA_HandleTypeDef* hdma);
  void (*XferAbortCallback)(struct __DMA_HandleTypeDef* hdma);
  volatile uint32_t ErrorCode;
  // Selects the flag registers: streams 0 to 3 use LISR/LIFCR and 4 to 7 HISR/HIFCR, at bit
  // offsets 0, 6, 16 and 22. Stream 5 thus has its flags in HISR from bit 6.
  uint32_t StreamIndex;  // 0 .. 7 within its controller
} DMA_HandleTypeDef;

// DMA_SxCR field values, in place (RM0383 9.5.5).
#define DMA_CHANNEL_0 0x00000000U
#define DMA_CHANNEL_1 0x02000000U
#define DMA_CHANNEL_2 0x04000000U
#define DMA_CHANNEL_3 0x06000000U
#define DMA_PERIPH_TO_MEMORY 0x00000000U
#define DMA_MEMORY_TO_PERIPH 0x00000040U
// Only DMA2 can do this, and the hardware allows neither circular nor direct mode with it.
#define DMA_MEMORY_TO_MEMORY 0x00000080U
#define DMA_PINC_ENABLE 0x00000200U
#define DMA_PINC_DISABLE 0x00000000U
#define DMA_MINC_ENABLE 0x00000400U
#define DMA_MINC_DISABLE 0x00000000U
#define DMA_PDATAALIGN_BYTE 0x00000000U
#define DMA_PDATAALIGN_HALFWORD 0x00000800U
#define DMA_PDATAALIGN_WORD 0x00001000U
#define DMA_MDATAALIGN_BYTE 0x00000000U
#define DMA_MDATAALIGN_HALFWORD 0x00002000U
#define DMA_MDATAALIGN_WORD 0x00004000U
#define DMA_NORMAL 0x00000000U
#define DMA_CIRCULAR 0x00000100U
#define DMA_PRIORITY_LOW 0x00000000U
#define DMA_PRIORITY_MEDIUM 0x00010000U
#define DMA_PRIORITY_HIGH 0x00020000U
#define DMA_PRIORITY_VERY_HIGH 0x00030000U
// DMA_SxFCR.DMDIS (RM0383 9.5.10): set means FIFO (not direct) mode.
#define DMA_FIFOMODE_DISABLE 0x00000000U
#define DMA_FIFOMODE_ENABLE 0x00000004U

#define HAL_DMA_ERROR_NONE 0x00000000U
#define HAL_DMA_ERROR_TE 0x00000001U
#define HAL_DMA_ERROR_FE 0x00000002U
#define HAL_DMA_ERROR_DME 0x00000004U
#define HAL_DMA_ERROR_TIMEOUT 0x00000020U
#define HAL_DMA_ERROR_PARAM 0x00000040U

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef* hdma);
// DataLength counts items of the peripheral data width, not bytes; the stream's 16-bit counter
// limits it to 65535.
HAL_StatusTypeDef HAL_DMA_Start_IT(DMA_HandleTypeDef* hdma, uint32_t SrcAddress, uint32_t DstAddress,
                                   uint32_t DataLength);
void HAL_DMA_IRQHandler(DMA_HandleTypeDef* hdma);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_DMA_H
