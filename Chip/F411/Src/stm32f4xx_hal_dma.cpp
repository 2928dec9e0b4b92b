// DMA controller streams (RM0383 chapter 9): set-up, a transfer with
// interrupts, abort, and the stream interrupt that ends a transfer.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_dma.h"

namespace {

using f411::modify;

// Streams sit at 0x10 + 0x18 n in their controller's block (RM0383 9.5.11).
constexpr uintptr_t kFirstStreamOffset = 0x10U;
constexpr uintptr_t kStreamSize = 0x18U;
constexpr uint32_t kStreamCount = 8;
constexpr uintptr_t kControllerMask = ~static_cast<uintptr_t>(0x3FFU);

// A stream disables itself once the transfer under way has ended; polls
// rather than the tick bound this wait, for it also runs in the stream's
// interrupt, where the tick stands still.
constexpr uint32_t kDisablePolls = 10000;

// Each stream's flags in DMA_LISR/HISR and DMA_LIFCR/HIFCR start at this bit
// (RM0383 9.5.1).
constexpr uint32_t kFlagShift[4] = {0, 6, 16, 22};

struct Stream {
  DMA_TypeDef* controller;
  uint32_t index;  // 0..7
};

bool locate(const DMA_Stream_TypeDef* instance, Stream& stream) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(instance);
  const uintptr_t base = address & kControllerMask;
  if (base != DMA1_BASE && base != DMA2_BASE) return false;
  const uintptr_t offset = address - base;
  if (offset < kFirstStreamOffset || (offset - kFirstStreamOffset) % kStreamSize != 0U ||
      (offset - kFirstStreamOffset) / kStreamSize >= kStreamCount) {
    return false;
  }
  stream.controller = reinterpret_cast<DMA_TypeDef*>(base);
  stream.index = static_cast<uint32_t>((offset - kFirstStreamOffset) / kStreamSize);
  return true;
}

uint32_t streamFlags(const Stream& stream) {
  const uint32_t isr = stream.index < 4U ? stream.controller->LISR : stream.controller->HISR;
  return (isr >> kFlagShift[stream.index % 4U]) & DMA_xISR::ALL;
}

// The clear registers take a 1 per flag and ignore zeros.
void clearFlags(const Stream& stream, uint32_t flags) {
  chip_reg32_t& ifcr = stream.index < 4U ? stream.controller->LIFCR : stream.controller->HIFCR;
  ifcr = (flags & DMA_xISR::ALL) << kFlagShift[stream.index % 4U];
}

bool validInit(const DMA_InitTypeDef& init, bool onDma2) {
  const bool fifo = init.FIFOMode == DMA_FIFOMODE_ENABLE;
  const bool m2m = init.Direction == DMA_MEMORY_TO_MEMORY;
  // Memory-to-memory only on DMA2, never circular, never direct (RM0383
  // 9.3.6, 9.3.10).
  if (m2m && (!onDma2 || init.Mode == DMA_CIRCULAR || !fifo)) return false;
  return (init.Channel & ~DMA_SxCR::CHSEL_Msk) == 0U &&
         (init.Direction == DMA_PERIPH_TO_MEMORY || init.Direction == DMA_MEMORY_TO_PERIPH || m2m) &&
         (init.PeriphInc & ~DMA_SxCR::PINC) == 0U && (init.MemInc & ~DMA_SxCR::MINC) == 0U &&
         (init.PeriphDataAlignment & ~DMA_SxCR::PSIZE_Msk) == 0U &&
         init.PeriphDataAlignment != DMA_SxCR::PSIZE_Msk &&
         (init.MemDataAlignment & ~DMA_SxCR::MSIZE_Msk) == 0U &&
         init.MemDataAlignment != DMA_SxCR::MSIZE_Msk &&
         (init.Mode == DMA_NORMAL || init.Mode == DMA_CIRCULAR) &&
         (init.Priority & ~DMA_SxCR::PL_Msk) == 0U && (init.FIFOMode == DMA_FIFOMODE_DISABLE || fifo) &&
         (!fifo || ((init.FIFOThreshold & ~DMA_SxFCR::FTH_Msk) == 0U &&
                    (init.MemBurst & ~DMA_SxCR::MBURST_Msk) == 0U &&
                    (init.PeriphBurst & ~DMA_SxCR::PBURST_Msk) == 0U));
}

}  // namespace

extern "C" {

// Stream configuration as in RM0383 9.3.17: the stream off (and confirmed
// off), then every field of SxCR and SxFCR, then the stream's old flags
// cleared.
HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef* hdma) {
  Stream stream{};
  if (hdma == nullptr || !locate(hdma->Instance, stream)) return HAL_ERROR;
  const DMA_InitTypeDef& init = hdma->Init;
  if (!validInit(init, stream.controller == DMA2)) return HAL_ERROR;

  hdma->Lock = HAL_UNLOCKED;
  hdma->State = HAL_DMA_STATE_BUSY;
  DMA_Stream_TypeDef* const s = hdma->Instance;
  s->CR &= ~DMA_SxCR::EN;
  if (!f411::waitForBits(s->CR, DMA_SxCR::EN, 0U, f411::kDmaTimeoutMs)) {
    hdma->ErrorCode = HAL_DMA_ERROR_TIMEOUT;
    hdma->State = HAL_DMA_STATE_TIMEOUT;
    return HAL_TIMEOUT;
  }

  const bool fifo = init.FIFOMode == DMA_FIFOMODE_ENABLE;
  constexpr uint32_t fields = DMA_SxCR::CHSEL_Msk | DMA_SxCR::MBURST_Msk | DMA_SxCR::PBURST_Msk |
                              DMA_SxCR::CT | DMA_SxCR::DBM | DMA_SxCR::PL_Msk | DMA_SxCR::PINCOS |
                              DMA_SxCR::MSIZE_Msk | DMA_SxCR::PSIZE_Msk | DMA_SxCR::MINC | DMA_SxCR::PINC |
                              DMA_SxCR::CIRC | DMA_SxCR::DIR_Msk | DMA_SxCR::PFCTRL | DMA_SxCR::IT_ALL;
  // Bursts apply only with the FIFO (RM0383 9.3.11).
  modify(s->CR, fields,
         init.Channel | init.Direction | init.PeriphInc | init.MemInc | init.PeriphDataAlignment |
             init.MemDataAlignment | init.Mode | init.Priority |
             (fifo ? init.MemBurst | init.PeriphBurst : 0U));
  modify(s->FCR, DMA_SxFCR::DMDIS | DMA_SxFCR::FTH_Msk | DMA_SxFCR::FEIE,
         init.FIFOMode | (fifo ? init.FIFOThreshold : 0U));
  clearFlags(stream, DMA_xISR::ALL);

  hdma->StreamIndex = stream.index;
  hdma->ErrorCode = HAL_DMA_ERROR_NONE;
  hdma->State = HAL_DMA_STATE_READY;
  return HAL_OK;
}

// One transfer of DataLength items with the transfer-complete, transfer-
// error and direct-mode-error interrupts (half-transfer too when a callback
// waits for it). A stream that has not finished its last transfer is
// refused with HAL_BUSY.
HAL_StatusTypeDef HAL_DMA_Start_IT(DMA_HandleTypeDef* hdma, uint32_t SrcAddress, uint32_t DstAddress,
                                   uint32_t DataLength) {
  Stream stream{};
  if (hdma == nullptr || !locate(hdma->Instance, stream)) return HAL_ERROR;
  if (DataLength == 0U || DataLength > DMA_SxNDTR::NDT_Max) {
    hdma->ErrorCode = HAL_DMA_ERROR_PARAM;
    return HAL_ERROR;
  }
  if (!f411::tryLock(hdma->Lock)) return HAL_BUSY;
  if (hdma->State != HAL_DMA_STATE_READY) {
    f411::unlock(hdma->Lock);
    return HAL_BUSY;
  }
  hdma->State = HAL_DMA_STATE_BUSY;
  hdma->ErrorCode = HAL_DMA_ERROR_NONE;

  DMA_Stream_TypeDef* const s = hdma->Instance;
  s->NDTR = DataLength;
  const bool toPeripheral = (s->CR & DMA_SxCR::DIR_Msk) == DMA_MEMORY_TO_PERIPH;
  s->PAR = toPeripheral ? DstAddress : SrcAddress;
  s->M0AR = toPeripheral ? SrcAddress : DstAddress;
  clearFlags(stream, DMA_xISR::ALL);

  const uint32_t interrupts = DMA_SxCR::TCIE | DMA_SxCR::TEIE | DMA_SxCR::DMEIE |
                              (hdma->XferHalfCpltCallback != nullptr ? DMA_SxCR::HTIE : 0U);
  modify(s->CR, DMA_SxCR::DBM | DMA_SxCR::IT_ALL, interrupts);
  // Enabled last, once the stream is fully set (RM0383 9.3.17, step 10).
  s->CR |= DMA_SxCR::EN;
  f411::unlock(hdma->Lock);
  return HAL_OK;
}

// Serves the stream's flagged and enabled events. A transfer error stops
// the stream; FIFO and direct-mode errors are recorded only. In normal mode
// the completion disables the stream's interrupts and makes the handle
// ready before the callback runs, so the callback may start the next
// transfer.
void HAL_DMA_IRQHandler(DMA_HandleTypeDef* hdma) {
  Stream stream{};
  if (hdma == nullptr || !locate(hdma->Instance, stream)) return;
  DMA_Stream_TypeDef* const s = hdma->Instance;
  const uint32_t flags = streamFlags(stream);
  const uint32_t cr = s->CR;

  if ((flags & DMA_xISR::TEIF) != 0U && (cr & DMA_SxCR::TEIE) != 0U) {
    clearFlags(stream, DMA_xISR::TEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_TE;
  }
  if ((flags & DMA_xISR::FEIF) != 0U && (s->FCR & DMA_SxFCR::FEIE) != 0U) {
    clearFlags(stream, DMA_xISR::FEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_FE;
  }
  if ((flags & DMA_xISR::DMEIF) != 0U && (cr & DMA_SxCR::DMEIE) != 0U) {
    clearFlags(stream, DMA_xISR::DMEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_DME;
  }
  if ((flags & DMA_xISR::HTIF) != 0U && (cr & DMA_SxCR::HTIE) != 0U) {
    clearFlags(stream, DMA_xISR::HTIF);
    if ((cr & DMA_SxCR::CIRC) == 0U) s->CR &= ~DMA_SxCR::HTIE;
    if (hdma->XferHalfCpltCallback != nullptr) hdma->XferHalfCpltCallback(hdma);
  }
  if ((flags & DMA_xISR::TCIF) != 0U && (cr & DMA_SxCR::TCIE) != 0U) {
    clearFlags(stream, DMA_xISR::TCIF);
    if ((cr & DMA_SxCR::CIRC) == 0U) {
      s->CR &= ~DMA_SxCR::IT_ALL;
      hdma->State = HAL_DMA_STATE_READY;
    }
    if (hdma->XferCpltCallback != nullptr) hdma->XferCpltCallback(hdma);
  }

  if ((hdma->ErrorCode & HAL_DMA_ERROR_TE) != 0U && hdma->State == HAL_DMA_STATE_BUSY) {
    modify(s->CR, DMA_SxCR::IT_ALL | DMA_SxCR::EN, 0U);
    f411::waitForBitsPolls(s->CR, DMA_SxCR::EN, 0U, kDisablePolls);
    hdma->State = HAL_DMA_STATE_READY;
    if (hdma->XferErrorCallback != nullptr) hdma->XferErrorCallback(hdma);
  }
}

}  // extern "C"
