/*
 * Models the two DMA controllers behind the library's calls. State lives in the stream registers
 * and in a per-stream record of host pointer and item count. init checks the handle's settings and
 * writes them to the registers, and start records the buffer and enables the stream. Peripherals
 * then push items through request, which stores them and raises flags. irqAsserted combines flags
 * with enable bits, and irqHandler clears the flags, updates the handle and runs the callbacks.
 * Streams are numbered 0 to 15, controller index times 8 plus stream, so DMA2 stream 3 is 11.
 */
#include "Dma.h"

#include <cstring>

#include "Chip.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

constexpr std::uintptr_t kControllerBase[2] = {0x40026000U, 0x40026400U};  // DMA1, DMA2
constexpr std::uint32_t kClockBits[2] = {RCC_AHB1ENR::DMA1EN, RCC_AHB1ENR::DMA2EN};
// Position of a stream's flags in LISR/HISR (RM0383 9.5.1).
constexpr int kFlagShift[4] = {0, 6, 16, 22};
// Indexed by controller, then stream. The numbers have gaps (DMA1 stream 7 is 47, and DMA2 goes
// from 60 to 68 after stream 4), so they are looked up, not computed.
constexpr int kIrqs[2][8] = {{11, 12, 13, 14, 15, 16, 17, 47}, {56, 57, 58, 59, 60, 68, 69, 70}};

DMA_TypeDef* controller(int id) {
  return reinterpret_cast<DMA_TypeDef*>(kControllerBase[id / 8]);
}
// A stream's registers start 0x10 past its controller's base and lie 0x18 apart. Id 9 is DMA2
// stream 1: 0x40026400 + 0x10 + 0x18 = 0x40026428. The id must be 0 to 15, so a -1 from streamOf
// must not get here.
DMA_Stream_TypeDef* streamBlock(int id) {
  return reinterpret_cast<DMA_Stream_TypeDef*>(kControllerBase[id / 8] + 0x10U +
                                               std::uintptr_t{0x18U} * static_cast<unsigned>(id % 8));
}
std::string streamName(int id) {
  return "DMA" + std::to_string(id / 8 + 1) + " stream " + std::to_string(id % 8);
}

// Bytes per item, decoded from the size field of CR: code 0 gives 1, code 1 gives 2, and other
// codes give 4.
std::uint32_t itemSize(std::uint32_t cr, bool memorySide) {
  const std::uint32_t code = memorySide ? (cr & DMA_SxCR::MSIZE_Msk) >> DMA_SxCR::MSIZE_Pos
                                        : (cr & DMA_SxCR::PSIZE_Msk) >> DMA_SxCR::PSIZE_Pos;
  return code == 0 ? 1U : code == 1 ? 2U : 4U;
}

bool oneOf(std::uint32_t value, std::initializer_list<std::uint32_t> allowed) {
  for (std::uint32_t a : allowed) {
    if (value == a) return true;
  }
  return false;
}

}  // namespace

Dma::Dma(Chip& chip) : chip_(chip) {
  for (int id = 0; id < 16; ++id) streamBlock(id)->FCR = DMA_SxFCR::RESET_VALUE;
}

// Compares addresses, so a pointer into the middle of a stream's registers gives -1 as well.
int Dma::streamOf(const DMA_Stream_TypeDef* block) const {
  for (int id = 0; id < 16; ++id) {
    if (streamBlock(id) == block) return id;
  }
  return -1;
}

// Resolves a handle to its stream id. With setUp true a bad handle is only refused and -1 comes
// back, which init tests. With setUp false it is a fault, and those callers use the id without
// testing it, so they count on fault not returning.
int Dma::streamOf(DMA_HandleTypeDef* hdma, bool setUp) {
  if (hdma == nullptr) {
    if (!setUp) chip_.fault("the DMA handle is null");
    chip_.refuse("hdma is null");
    return -1;
  }
  const int id = streamOf(hdma->Instance);
  if (id >= 0) return id;
  if (!setUp) chip_.fault("Instance " + addressText(hdma->Instance) + " is not a DMA stream");
  chip_.refuse("Instance " + addressText(hdma->Instance) + " is not a DMA stream");
  return -1;
}

// Returns one stream's flags shifted down to bit 0, so callers can test DMA_FLAG values whatever
// the stream. Streams 0-3 are in LISR and 4-7 in HISR with the same four shifts: stream 5 is read
// from HISR, shifted by 6.
std::uint32_t Dma::flags(int id) const {
  DMA_TypeDef* const dma = controller(id);
  const int s = id % 8;
  const std::uint32_t isr = s < 4 ? dma->LISR : dma->HISR;
  return (isr >> kFlagShift[s % 4]) & DMA_FLAG::ALL;
}

void Dma::setFlags(int id, std::uint32_t set) {
  DMA_TypeDef* const dma = controller(id);
  const int s = id % 8;
  volatile std::uint32_t& isr = s < 4 ? dma->LISR : dma->HISR;
  isr |= set << kFlagShift[s % 4];
}

// The library clears through LIFCR/HIFCR; the flags drop in LISR/HISR.
void Dma::clearFlags(int id, std::uint32_t clear) {
  DMA_TypeDef* const dma = controller(id);
  const int s = id % 8;
  volatile std::uint32_t& isr = s < 4 ? dma->LISR : dma->HISR;
  // Four streams share the register, so only the bits given for this stream may drop.
  isr &= ~(clear << kFlagShift[s % 4]);
}

// Checks the whole configuration before it touches the handle or the registers, so a refused call
// leaves both as they were. On success the stream is disabled, its flags are clear and the handle
// is READY, which start requires.
HAL_StatusTypeDef Dma::init(DMA_HandleTypeDef* hdma) {
  const int id = streamOf(hdma, true);
  if (id < 0) return HAL_ERROR;
  const DMA_InitTypeDef& in = hdma->Init;
  if ((in.Channel & ~DMA_SxCR::CHSEL_Msk) != 0)
    return chip_.refuse(notOneOf("Init.Channel", in.Channel, "DMA_CHANNEL_x"));
  if (!oneOf(in.Direction, {DMA_PERIPH_TO_MEMORY, DMA_MEMORY_TO_PERIPH, DMA_MEMORY_TO_MEMORY})) {
    return chip_.refuse(notOneOf("Init.Direction", in.Direction,
                                 "DMA_PERIPH_TO_MEMORY, DMA_MEMORY_TO_PERIPH, DMA_MEMORY_TO_MEMORY"));
  }
  if (in.Direction == DMA_MEMORY_TO_MEMORY && id < 8)
    return chip_.refuse("DMA1 cannot copy memory to memory");
  if (!oneOf(in.PeriphInc, {DMA_PINC_DISABLE, DMA_PINC_ENABLE}))
    return chip_.refuse(notOneOf("Init.PeriphInc", in.PeriphInc, "DMA_PINC_x"));
  if (!oneOf(in.MemInc, {DMA_MINC_DISABLE, DMA_MINC_ENABLE}))
    return chip_.refuse(notOneOf("Init.MemInc", in.MemInc, "DMA_MINC_x"));
  if (!oneOf(in.PeriphDataAlignment, {DMA_PDATAALIGN_BYTE, DMA_PDATAALIGN_HALFWORD, DMA_PDATAALIGN_WORD})) {
    return chip_.refuse(notOneOf("Init.PeriphDataAlignment", in.PeriphDataAlignment, "DMA_PDATAALIGN_x"));
  }
  if (!oneOf(in.MemDataAlignment, {DMA_MDATAALIGN_BYTE, DMA_MDATAALIGN_HALFWORD, DMA_MDATAALIGN_WORD})) {
    return chip_.refuse(notOneOf("Init.MemDataAlignment", in.MemDataAlignment, "DMA_MDATAALIGN_x"));
  }
  if (!oneOf(in.Mode, {DMA_NORMAL, DMA_CIRCULAR, DMA_SxCR::PFCTRL}))
    return chip_.refuse(notOneOf("Init.Mode", in.Mode, "DMA_NORMAL, DMA_CIRCULAR"));
  if ((in.Priority & ~DMA_SxCR::PL_Msk) != 0)
    return chip_.refuse(notOneOf("Init.Priority", in.Priority, "DMA_PRIORITY_x"));
  if (!oneOf(in.FIFOMode, {DMA_FIFOMODE_DISABLE, DMA_FIFOMODE_ENABLE}))
    return chip_.refuse(notOneOf("Init.FIFOMode", in.FIFOMode, "DMA_FIFOMODE_x"));
  // Threshold and burst settings are checked, and later written, only with the FIFO on. With it
  // off, whatever the handle holds there is ignored.
  const bool fifo = in.FIFOMode == DMA_FIFOMODE_ENABLE;
  if (fifo) {
    if (in.FIFOThreshold > DMA_SxFCR::FTH_Msk)
      return chip_.refuse(outOfRange("Init.FIFOThreshold", in.FIFOThreshold, 0, 3));
    if ((in.MemBurst & ~DMA_SxCR::MBURST_Msk) != 0)
      return chip_.refuse(notOneOf("Init.MemBurst", in.MemBurst, "DMA_MBURST_x"));
    if ((in.PeriphBurst & ~DMA_SxCR::PBURST_Msk) != 0)
      return chip_.refuse(notOneOf("Init.PeriphBurst", in.PeriphBurst, "DMA_PBURST_x"));
  }
  if (!Rcc::ahb1Enabled(kClockBits[id / 8])) {
    chip_.fault(streamName(id) + ": the DMA" + std::to_string(id / 8 + 1) + " clock is off (RCC_AHB1ENR.DMA" +
                std::to_string(id / 8 + 1) + "EN); switch it on before setting up the stream");
  }
  hdma->State = HAL_DMA_STATE_BUSY;
  hdma->Lock = HAL_UNLOCKED;
  DMA_Stream_TypeDef* const block = streamBlock(id);
  // The stream stops before its settings change, and its old transfer record is dropped, so no
  // earlier buffer stays attached to the new configuration.
  block->CR &= ~DMA_SxCR::EN;
  transfers_[static_cast<std::size_t>(id)] = Transfer{};
  // These fields are cleared before the new values are ORed in, otherwise bits of an earlier setup
  // would mix with them. With the FIFO off the burst fields therefore end up zero. CR bits outside
  // the list keep their value.
  constexpr std::uint32_t kFields = DMA_SxCR::CHSEL_Msk | DMA_SxCR::MBURST_Msk | DMA_SxCR::PBURST_Msk |
                                    DMA_SxCR::PL_Msk | DMA_SxCR::MSIZE_Msk | DMA_SxCR::PSIZE_Msk |
                                    DMA_SxCR::MINC | DMA_SxCR::PINC | DMA_SxCR::CIRC | DMA_SxCR::DIR_Msk |
                                    DMA_SxCR::CT | DMA_SxCR::DBM | DMA_SxCR::PFCTRL;
  std::uint32_t cr = (block->CR & ~kFields) | in.Channel | in.Direction | in.PeriphInc | in.MemInc |
                     in.PeriphDataAlignment | in.MemDataAlignment | in.Mode | in.Priority;
  if (fifo) cr |= in.MemBurst | in.PeriphBurst;
  block->CR = cr;
  std::uint32_t fcr = (block->FCR & ~(DMA_SxFCR::DMDIS | DMA_SxFCR::FTH_Msk)) | in.FIFOMode;
  if (fifo) fcr |= in.FIFOThreshold;
  block->FCR = fcr;
  hdma->StreamIndex = static_cast<std::uint32_t>(id % 8);
  clearFlags(id, DMA_FLAG::ALL);
  hdma->ErrorCode = HAL_DMA_ERROR_NONE;
  hdma->State = HAL_DMA_STATE_READY;
  return HAL_OK;
}

// Arms the stream and returns at once; the data moves later, in request. The handle stays locked
// and BUSY until irqHandler or abort releases it, so a second start in between gets HAL_BUSY.
HAL_StatusTypeDef Dma::start(DMA_HandleTypeDef* hdma, volatile void* peripheral, void* memory,
                             std::uint32_t length) {
  const int id = streamOf(hdma, false);
  if (length == 0 || length > 0xFFFFU) return chip_.refuse(outOfRange("DataLength", length, 1, 0xFFFF));
  if (hdma->Lock == HAL_LOCKED) return HAL_BUSY;
  hdma->Lock = HAL_LOCKED;
  if (hdma->State != HAL_DMA_STATE_READY) {
    // The lock was taken just above, so it is given back here; otherwise the handle would stay
    // locked after this failed call.
    hdma->Lock = HAL_UNLOCKED;
    return HAL_BUSY;
  }
  DMA_Stream_TypeDef* const block = streamBlock(id);
  const std::uint32_t size = itemSize(block->CR, true);
  // Bytes the transfer will touch. With memory increment, 100 halfwords cover 200 bytes; without
  // it each item goes to the same place, so one item's size is enough. Checking the full extent
  // here lets request copy without a bounds check.
  const std::size_t extent = (block->CR & DMA_SxCR::MINC) != 0 ? std::size_t{length} * size : size;
  if (!chip_.isFirmwareMemory(memory, extent)) {
    chip_.fault(streamName(id) + " would write " + std::to_string(extent) + " bytes at " +
                addressText(memory) + ", outside the firmware's memory");
  }
  hdma->State = HAL_DMA_STATE_BUSY;
  hdma->ErrorCode = HAL_DMA_ERROR_NONE;
  block->NDTR = length;
  const auto bus = [](const volatile void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
  };
  block->PAR = bus(peripheral);
  block->M0AR = bus(memory);  // on the host only the low half of a firmware address fits
  // The full host pointer is kept here because M0AR cannot hold it, and request writes through
  // this copy. The length is kept too, since NDTR counts down and a circular stream must be
  // reloaded.
  transfers_[static_cast<std::size_t>(id)] = Transfer{static_cast<std::uint8_t*>(memory), length, 0};
  // Flags left from an earlier transfer go before the interrupts are enabled, or they would raise
  // an interrupt for this one.
  clearFlags(id, DMA_FLAG::ALL);
  block->CR |= DMA_SxCR::TCIE | DMA_SxCR::TEIE | DMA_SxCR::DMEIE;
  // The half-transfer interrupt is enabled only when a callback is set for it, so the callback
  // must be in the handle before start.
  if (hdma->XferHalfCpltCallback != nullptr) block->CR |= DMA_SxCR::HTIE;
  if ((block->FCR & DMA_SxFCR::DMDIS) != 0) block->FCR |= DMA_SxFCR::FEIE;
  // Enabling comes last, when count, addresses and record are in place, because active and request
  // go by this bit.
  block->CR |= DMA_SxCR::EN;
  return HAL_OK;
}

// With 32-bit bus addresses only memory that the chip maps at its own
// addresses is reachable on the host: its RAM window.
HAL_StatusTypeDef Dma::startIt(DMA_HandleTypeDef* hdma, std::uint32_t source, std::uint32_t destination,
                               std::uint32_t length) {
  const int id = streamOf(hdma, false);
  // Decides which argument is the memory side. Memory-to-memory counts as going to memory, so
  // there the destination is the checked buffer and the source goes to PAR.
  const bool toMemory = (streamBlock(id)->CR & DMA_SxCR::DIR_Msk) != DMA_MEMORY_TO_PERIPH;
  const std::uint32_t memory = toMemory ? destination : source;
  const std::uint32_t peripheral = toMemory ? source : destination;
  void* const host = reinterpret_cast<void*>(static_cast<std::uintptr_t>(memory));
  // One byte is enough to tell whether the address can be reached at all; start checks the full
  // length afterwards.
  if (!chip_.isFirmwareMemory(host, 1)) {
    return chip_.refuse("memory address " + hex(memory) +
                        " is not reachable on the host: pass a buffer in the chip's RAM window (0x20000000)");
  }
  return start(hdma, reinterpret_cast<volatile void*>(static_cast<std::uintptr_t>(peripheral)), host, length);
}

// Stops a running transfer at once and without a callback. Items already stored stay in memory,
// and the handle is READY for another start. Without a running transfer it only records the error
// and unlocks.
HAL_StatusTypeDef Dma::abort(DMA_HandleTypeDef* hdma) {
  const int id = streamOf(hdma, false);
  if (hdma->State != HAL_DMA_STATE_BUSY) {
    hdma->ErrorCode = 0x80U;  // no transfer in progress
    hdma->Lock = HAL_UNLOCKED;
    return HAL_ERROR;
  }
  DMA_Stream_TypeDef* const block = streamBlock(id);
  block->CR &= ~(DMA_SxCR::TCIE | DMA_SxCR::TEIE | DMA_SxCR::DMEIE | DMA_SxCR::HTIE | DMA_SxCR::EN);
  block->FCR &= ~DMA_SxFCR::FEIE;
  clearFlags(id, DMA_FLAG::ALL);
  hdma->Lock = HAL_UNLOCKED;
  hdma->State = HAL_DMA_STATE_READY;
  return HAL_OK;
}

// Handles errors first, then half and complete. Each flag is acted on only if its interrupt is
// enabled, and it is cleared before the callback runs, so a flag raised during the callback is not
// lost.
void Dma::irqHandler(DMA_HandleTypeDef* hdma) {
  const int id = streamOf(hdma, false);
  DMA_Stream_TypeDef* const block = streamBlock(id);
  const auto raised = [&](std::uint32_t flag, bool enabled) { return (flags(id) & flag) != 0 && enabled; };
  if (raised(DMA_FLAG::TEIF, (block->CR & DMA_SxCR::TEIE) != 0)) {
    block->CR &= ~DMA_SxCR::TEIE;
    clearFlags(id, DMA_FLAG::TEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_TE;
  }
  if (raised(DMA_FLAG::FEIF, (block->FCR & DMA_SxFCR::FEIE) != 0)) {
    clearFlags(id, DMA_FLAG::FEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_FE;
  }
  if (raised(DMA_FLAG::DMEIF, (block->CR & DMA_SxCR::DMEIE) != 0)) {
    clearFlags(id, DMA_FLAG::DMEIF);
    hdma->ErrorCode |= HAL_DMA_ERROR_DME;
  }
  if (raised(DMA_FLAG::HTIF, (block->CR & DMA_SxCR::HTIE) != 0)) {
    clearFlags(id, DMA_FLAG::HTIF);
    // A normal transfer passes its half only once, so the interrupt goes off; a circular one needs
    // it again on the next round.
    if ((block->CR & DMA_SxCR::CIRC) == 0) block->CR &= ~DMA_SxCR::HTIE;
    if (hdma->XferHalfCpltCallback != nullptr) hdma->XferHalfCpltCallback(hdma);
  }
  if (raised(DMA_FLAG::TCIF, (block->CR & DMA_SxCR::TCIE) != 0)) {
    clearFlags(id, DMA_FLAG::TCIF);
    // The handle is released before the callback below, so the callback may start the next
    // transfer. A circular stream keeps running, so its handle stays BUSY and locked.
    if ((block->CR & DMA_SxCR::CIRC) == 0) {
      block->CR &= ~DMA_SxCR::TCIE;
      hdma->State = HAL_DMA_STATE_READY;
      hdma->Lock = HAL_UNLOCKED;
    }
    if (hdma->XferCpltCallback != nullptr) hdma->XferCpltCallback(hdma);
  }
  if (hdma->ErrorCode != HAL_DMA_ERROR_NONE) {
    // Only a transfer error stops the stream and frees the handle. FIFO and direct-mode errors are
    // reported through the callback while the stream goes on.
    if ((hdma->ErrorCode & HAL_DMA_ERROR_TE) != 0) {
      block->CR &= ~DMA_SxCR::EN;
      hdma->State = HAL_DMA_STATE_READY;
      hdma->Lock = HAL_UNLOCKED;
    }
    if (hdma->XferErrorCallback != nullptr) hdma->XferErrorCallback(hdma);
  }
}

bool Dma::active(int controllerIndex, int stream) const {
  const int id = controllerIndex * 8 + stream;
  return (streamBlock(id)->CR & DMA_SxCR::EN) != 0 && streamBlock(id)->NDTR != 0;
}

// One item of a peripheral's data: stored at the next memory place, the
// count decremented, the half and complete flags raised on the way; a
// normal-mode stream disables itself at the end (RM0383 9.3.5, 9.3.9).
bool Dma::request(int controllerIndex, int stream, std::uint32_t channel, std::uint32_t value) {
  const int id = controllerIndex * 8 + stream;
  DMA_Stream_TypeDef* const block = streamBlock(id);
  // The channel is compared in its register position, so callers pass a DMA_CHANNEL_x value, not a
  // plain number. A stream set to another channel ignores the request.
  if (!active(controllerIndex, stream) || (block->CR & DMA_SxCR::CHSEL_Msk) != channel) return false;
  Transfer& transfer = transfers_[static_cast<std::size_t>(id)];
  const std::uint32_t size = itemSize(block->CR, true);
  const std::uint32_t offset = (block->CR & DMA_SxCR::MINC) != 0 ? transfer.done * size : 0;
  // Copies the low bytes of the value: a halfword item takes the lower 16 bits and drops the rest.
  std::memcpy(transfer.memory + offset, &value, size);  // little-endian, as the chip
  ++transfer.done;
  block->NDTR = block->NDTR - 1U;
  // An odd length rounds up: with 5 items the half flag comes after the third. With 1 item, half
  // and complete are raised together.
  if (transfer.done == (transfer.length + 1U) / 2U) setFlags(id, DMA_FLAG::HTIF);
  if (block->NDTR == 0) {
    setFlags(id, DMA_FLAG::TCIF);
    if ((block->CR & DMA_SxCR::CIRC) != 0) {
      // The next round starts again at the beginning of the buffer, with the stream still enabled.
      block->NDTR = transfer.length;
      transfer.done = 0;
    } else {
      block->CR &= ~DMA_SxCR::EN;
    }
  }
  return true;
}

// The level stays true until the flag is cleared or its interrupt disabled, so a handler that does
// neither would be entered again. Each interrupt number belongs to one stream, so the first match
// decides; numbers of other devices give false.
bool Dma::irqAsserted(int irqn) const {
  for (int c = 0; c < 2; ++c) {
    for (int s = 0; s < 8; ++s) {
      if (kIrqs[c][s] != irqn) continue;
      const int id = c * 8 + s;
      const std::uint32_t cr = streamBlock(id)->CR;
      const std::uint32_t f = flags(id);
      return ((f & DMA_FLAG::TCIF) != 0 && (cr & DMA_SxCR::TCIE) != 0) ||
             ((f & DMA_FLAG::HTIF) != 0 && (cr & DMA_SxCR::HTIE) != 0) ||
             ((f & DMA_FLAG::TEIF) != 0 && (cr & DMA_SxCR::TEIE) != 0) ||
             ((f & DMA_FLAG::DMEIF) != 0 && (cr & DMA_SxCR::DMEIE) != 0) ||
             ((f & DMA_FLAG::FEIF) != 0 && (streamBlock(id)->FCR & DMA_SxFCR::FEIE) != 0);
    }
  }
  return false;
}

}  // namespace vchip
