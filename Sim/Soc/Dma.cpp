/*
 * Firmware programs stream 0 through the register handlers, and setting EN in S0CR makes start()
 * check the configuration and latch NDTR. From then on each request() reads one item from the
 * peripheral, writes it to memory and counts NDTR down. EN ties these together: it opens
 * request(), locks the other stream registers through whileDisabled(), and is cleared by software,
 * by a write error or at the end of a normal transfer. The interrupt output is computed from the
 * flags and their enable bits by updateLine().
 */
#include "Dma.h"

#include <cstddef>

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// FS is left out because the S0FCR read handler supplies it.
constexpr std::uint32_t kFcrWritable = DMA_SxFCR::FTH_Msk | DMA_SxFCR::DMDIS | DMA_SxFCR::FEIE;

// Stream 0's registers, at their place after the controller's.
constexpr std::uint32_t stream0(std::size_t offset) {
  return static_cast<std::uint32_t>(DMA2_Stream0_BASE - DMA2_BASE + offset);
}

// Code 3, which is reserved, also counts as 4 bytes.
unsigned itemSize(std::uint32_t code) {
  return code == 0 ? 1U : code == 1 ? 2U : 4U;
}

}  // namespace

Dma::Dma(std::string blockName, std::uint32_t base, MemoryPort& memory, Diagnostics& diagnostics,
         std::function<std::uint32_t(std::uint32_t, unsigned)> peripheralRead)
    : Peripheral(std::move(blockName), base, kPeripheralBlockSize),
      memory_(memory),
      diagnostics_(diagnostics),
      peripheralRead_(std::move(peripheralRead)) {
  setWidths(kWords, kWords, this->name() + " takes word accesses only");
  auto& r = registers();
  r.readOnly(
      offsetof(DMA_TypeDef, LISR), "LISR", [this] { return lisr_; }, true);
  r.readOnly(offsetof(DMA_TypeDef, HISR), "HISR", [] { return 0U; });
  r.define(offsetof(DMA_TypeDef, LIFCR),
           Register{"LIFCR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                      // Writing 1 clears a flag and writing 0 leaves it. The mask keeps bits
                      // outside the access from clearing anything.
                      lisr_ &= ~(value & mask & kStreamFlags);
                      updateLine();
                    }});
  r.define(offsetof(DMA_TypeDef, HIFCR), Register{"HIFCR", {}, [](std::uint32_t, std::uint32_t) {}});
  r.define(stream0(offsetof(DMA_Stream_TypeDef, CR)),
           Register{"S0CR", [this] { return cr_; },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr(value, mask); }, true});
  r.define(stream0(offsetof(DMA_Stream_TypeDef, NDTR)),
           Register{"S0NDTR", [this] { return ndtr_; }, whileDisabled(ndtr_, DMA_SxNDTR::NDT_Max, "S0NDTR"),
                    true});
  r.define(stream0(offsetof(DMA_Stream_TypeDef, PAR)),
           Register{"S0PAR", [this] { return par_; }, whileDisabled(par_, DMA_SxPAR::PAR_Msk, "S0PAR")});
  r.define(stream0(offsetof(DMA_Stream_TypeDef, M0AR)),
           Register{"S0M0AR", [this] { return m0ar_; }, whileDisabled(m0ar_, DMA_SxMxAR::MxA_Msk, "S0M0AR")});
  r.define(stream0(offsetof(DMA_Stream_TypeDef, M1AR)),
           Register{"S0M1AR", [this] { return m1ar_; }, whileDisabled(m1ar_, DMA_SxMxAR::MxA_Msk, "S0M1AR")});
  // FS reads 100: the FIFO is empty.
  r.define(stream0(offsetof(DMA_Stream_TypeDef, FCR)),
           Register{"S0FCR", [this] { return (fcr_ & kFcrWritable) | DMA_SxFCR::FS_EMPTY; },
                    whileDisabled(fcr_, kFcrWritable, "S0FCR")});
}

void Dma::reset() {
  lisr_ = 0;
  cr_ = ndtr_ = par_ = m0ar_ = m1ar_ = 0;
  fcr_ = DMA_SxFCR::RESET_VALUE;
  total_ = done_ = 0;
  updateLine();
}

// The returned handler keeps `this`, a reference to the cell and the name pointer, so all three
// must live as long as the register definition does.
std::function<void(std::uint32_t, std::uint32_t)> Dma::whileDisabled(std::uint32_t& cell,
                                                                     std::uint32_t writable,
                                                                     const char* registerName) {
  return [this, &cell, writable, registerName](std::uint32_t value, std::uint32_t mask) {
    if (enabled()) {
      diagnostics_.note(name() + " " + registerName +
                        " written while stream 0 is enabled: the chip ignores it");
      return;
    }
    writeBits(cell, value, mask, writable);
  };
}

void Dma::writeCr(std::uint32_t value, std::uint32_t mask) {
  // After a stop, NDTR keeps the items left over. With 4 of 10 moved it reads 6, and enabling
  // again starts a transfer of 6 items from M0AR, not from where the old one stopped.
  if (enabled()) {
    // Only EN can change while the stream runs (RM0383 9.5.5).
    if ((value & mask & kEn) == 0 && (mask & kEn) != 0) cr_ &= ~kEn;
    return;
  }
  writeBits(cr_, value, mask, DMA_SxCR::WRITABLE_Msk);
  // EN was 0 on entry, so seeing it set here means that this write has just enabled the stream.
  if (enabled()) start();
  updateLine();
}

void Dma::start() {
  const unsigned direction = (cr_ & DMA_SxCR::DIR_Msk) >> DMA_SxCR::DIR_Pos;
  if (direction != 0)
    throw AccessError(name() + " stream 0: only peripheral-to-memory transfers are modelled");
  if ((cr_ & DMA_SxCR::DBM) != 0) throw AccessError(name() + " stream 0: double-buffer mode is not modelled");
  if ((cr_ & DMA_SxCR::PFCTRL) != 0)
    throw AccessError(name() + " stream 0: peripheral flow control is not modelled");
  // request() writes one memory item for each peripheral item, so it cannot gather or split items.
  // In direct mode MSIZE is ignored, hence the check applies only with DMDIS set.
  if ((fcr_ & DMA_SxFCR::DMDIS) != 0 && ((cr_ & DMA_SxCR::PSIZE_Msk) >> DMA_SxCR::PSIZE_Pos) !=
                                            ((cr_ & DMA_SxCR::MSIZE_Msk) >> DMA_SxCR::MSIZE_Pos)) {
    throw AccessError(name() + " stream 0: FIFO packing of different item sizes is not modelled");
  }
  // The old flags stay set, so one whose interrupt is enabled raises the line as soon as writeCr()
  // calls updateLine().
  if ((lisr_ & kStreamFlags) != 0) {
    diagnostics_.note(name() + " stream 0 enabled with its event flags still set in LISR");
  }
  if (ndtr_ == 0) diagnostics_.note(name() + " stream 0 enabled with NDTR = 0: nothing will move");
  // request() needs the starting count for the half-way point and for the circular reload, since
  // NDTR itself counts down.
  total_ = ndtr_;
  done_ = 0;
}

Dma::Request Dma::request(unsigned channel) {
  if (!enabled() || ((cr_ & DMA_SxCR::CHSEL_Msk) >> DMA_SxCR::CHSEL_Pos) != channel || ndtr_ == 0)
    return Request::NotServed;
  // In direct mode the memory side takes the peripheral's item size.
  const unsigned peripheralSize = itemSize(((cr_ & DMA_SxCR::PSIZE_Msk) >> DMA_SxCR::PSIZE_Pos));
  const unsigned memorySize = (fcr_ & DMA_SxFCR::DMDIS) != 0
                                  ? itemSize(((cr_ & DMA_SxCR::MSIZE_Msk) >> DMA_SxCR::MSIZE_Pos))
                                  : peripheralSize;
  // Addresses are worked out from the items moved, while PAR and M0AR keep their programmed
  // values. With MINC and half-words the third item, done_ = 2, goes to M0AR + 4.
  const std::uint32_t source = par_ + ((cr_ & DMA_SxCR::PINC) != 0 ? done_ * peripheralSize : 0U);
  const std::uint32_t target = m0ar_ + ((cr_ & DMA_SxCR::MINC) != 0 ? done_ * memorySize : 0U);
  const std::uint32_t item = peripheralRead_(source, peripheralSize);
  if (!memory_.write(target, &item, memorySize)) {
    // A bus error ends the transfer (RM0383 9.3.19).
    diagnostics_.note(name() + " stream 0 could not write " + std::to_string(memorySize) + " bytes at " +
                      hex32(target) + ": transfer error");
    lisr_ |= kTeif;
    cr_ &= ~kEn;
    updateLine();
    return Request::NotServed;
  }
  ++done_;
  --ndtr_;
  // The half is rounded down: of 5 items, the flag comes after the second.
  if (done_ == total_ / 2 && total_ > 1) lisr_ |= kHtif;
  Request result = Request::Served;
  if (ndtr_ == 0) {
    lisr_ |= kTcif;
    result = Request::ServedLast;
    // Circular mode reloads the count and goes back to the first addresses with EN still set.
    // Normal mode clears EN, so further requests are not served until software enables the stream
    // again. The caller gets ServedLast in both cases.
    if ((cr_ & DMA_SxCR::CIRC) != 0) {
      ndtr_ = total_;
      done_ = 0;
    } else {
      cr_ &= ~kEn;
    }
  }
  updateLine();
  return result;
}

// The output is a level: it stays high while any flag is set together with its enable bit. The
// FIFO error's enable sits in FCR, the others in CR.
void Dma::updateLine() {
  const bool level = ((lisr_ & kTcif) != 0 && (cr_ & DMA_SxCR::TCIE) != 0) ||
                     ((lisr_ & kHtif) != 0 && (cr_ & DMA_SxCR::HTIE) != 0) ||
                     ((lisr_ & kTeif) != 0 && (cr_ & DMA_SxCR::TEIE) != 0) ||
                     ((lisr_ & kDmeif) != 0 && (cr_ & DMA_SxCR::DMEIE) != 0) ||
                     ((lisr_ & kFeif) != 0 && (fcr_ & DMA_SxFCR::FEIE) != 0);
  irq_.set(level);
}

void Dma::archive(state::Archive& archive) {
  // total_ and done_ must be kept too, or a transfer restored half-way would lose its place in
  // memory.
  archive(irq_, lisr_, cr_, ndtr_, par_, m0ar_, m1ar_, fcr_, total_, done_);
}

}  // namespace soc
