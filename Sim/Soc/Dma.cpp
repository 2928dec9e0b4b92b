#include "Dma.h"

namespace emu {
namespace {

// DMA_SxCR fields (RM0383 9.5.5).
constexpr std::uint32_t kDmeie = 1U << 1;
constexpr std::uint32_t kTeie = 1U << 2;
constexpr std::uint32_t kHtie = 1U << 3;
constexpr std::uint32_t kTcie = 1U << 4;
constexpr std::uint32_t kPfctrl = 1U << 5;
constexpr std::uint32_t kCirc = 1U << 8;
constexpr std::uint32_t kPinc = 1U << 9;
constexpr std::uint32_t kMinc = 1U << 10;
constexpr std::uint32_t kDbm = 1U << 18;
constexpr std::uint32_t kCrWritable = 0x0FEFFFFFU;
constexpr std::uint32_t kFeie = 1U << 7;
constexpr std::uint32_t kDmdis = 1U << 2;

unsigned itemSize(std::uint32_t code) {
  return code == 0 ? 1U : code == 1 ? 2U : 4U;
}

}  // namespace

Dma::Dma(std::string blockName, std::uint32_t base, MemoryPort& memory, ExceptionController& exceptions,
         int irq, Diagnostics& diagnostics,
         std::function<std::uint32_t(std::uint32_t, unsigned)> peripheralRead)
    : Peripheral(std::move(blockName), base, kPeripheralBlockSize),
      memory_(memory),
      exceptions_(exceptions),
      irq_(irq),
      diagnostics_(diagnostics),
      peripheralRead_(std::move(peripheralRead)) {
  setWidths(kWords, kWords, this->name() + " takes word accesses only");
  auto& r = registers();
  r.readOnly(
      0x00, "LISR", [this] { return lisr_; }, true);
  r.readOnly(0x04, "HISR", [] { return 0U; });
  r.define(0x08, Register{"LIFCR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                            lisr_ &= ~(value & mask & kStreamFlags);
                            updateLine();
                          }});
  r.define(0x0C, Register{"HIFCR", {}, [](std::uint32_t, std::uint32_t) {}});
  r.define(0x10, Register{"S0CR", [this] { return cr_; },
                          [this](std::uint32_t value, std::uint32_t mask) { writeCr(value, mask); }, true});
  r.define(0x14, Register{"S0NDTR", [this] { return ndtr_; }, whileDisabled(ndtr_, 0xFFFFU, "S0NDTR"), true});
  r.define(0x18, Register{"S0PAR", [this] { return par_; }, whileDisabled(par_, 0xFFFFFFFFU, "S0PAR")});
  r.define(0x1C, Register{"S0M0AR", [this] { return m0ar_; }, whileDisabled(m0ar_, 0xFFFFFFFFU, "S0M0AR")});
  r.define(0x20, Register{"S0M1AR", [this] { return m1ar_; }, whileDisabled(m1ar_, 0xFFFFFFFFU, "S0M1AR")});
  // FS reads 100: the FIFO is empty.
  r.define(0x24, Register{"S0FCR", [this] { return (fcr_ & 0x87U) | (4U << 3); },
                          whileDisabled(fcr_, 0x87U, "S0FCR")});
}

void Dma::reset() {
  lisr_ = 0;
  cr_ = ndtr_ = par_ = m0ar_ = m1ar_ = 0;
  fcr_ = 0x21;
  total_ = done_ = 0;
  updateLine();
}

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
  if (enabled()) {
    // Only EN can change while the stream runs (RM0383 9.5.5).
    if ((value & mask & kEn) == 0 && (mask & kEn) != 0) cr_ &= ~kEn;
    return;
  }
  writeBits(cr_, value, mask, kCrWritable);
  if (enabled()) start();
  updateLine();
}

void Dma::start() {
  const unsigned direction = field(cr_, 6, 2);
  if (direction != 0)
    throw AccessError(name() + " stream 0: only peripheral-to-memory transfers are modelled");
  if ((cr_ & kDbm) != 0) throw AccessError(name() + " stream 0: double-buffer mode is not modelled");
  if ((cr_ & kPfctrl) != 0) throw AccessError(name() + " stream 0: peripheral flow control is not modelled");
  if ((fcr_ & kDmdis) != 0 && field(cr_, 11, 2) != field(cr_, 13, 2)) {
    throw AccessError(name() + " stream 0: FIFO packing of different item sizes is not modelled");
  }
  if ((lisr_ & kStreamFlags) != 0) {
    diagnostics_.note(name() + " stream 0 enabled with its event flags still set in LISR");
  }
  if (ndtr_ == 0) diagnostics_.note(name() + " stream 0 enabled with NDTR = 0: nothing will move");
  total_ = ndtr_;
  done_ = 0;
}

Dma::Request Dma::request(unsigned channel) {
  if (!enabled() || field(cr_, 25, 3) != channel || ndtr_ == 0) return Request::NotServed;
  // In direct mode the memory side takes the peripheral's item size.
  const unsigned peripheralSize = itemSize(field(cr_, 11, 2));
  const unsigned memorySize = (fcr_ & kDmdis) != 0 ? itemSize(field(cr_, 13, 2)) : peripheralSize;
  const std::uint32_t source = par_ + ((cr_ & kPinc) != 0 ? done_ * peripheralSize : 0U);
  const std::uint32_t target = m0ar_ + ((cr_ & kMinc) != 0 ? done_ * memorySize : 0U);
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
  if (done_ == total_ / 2 && total_ > 1) lisr_ |= kHtif;
  Request result = Request::Served;
  if (ndtr_ == 0) {
    lisr_ |= kTcif;
    result = Request::ServedLast;
    if ((cr_ & kCirc) != 0) {
      ndtr_ = total_;
      done_ = 0;
    } else {
      cr_ &= ~kEn;
    }
  }
  updateLine();
  return result;
}

void Dma::updateLine() {
  const bool level =
      ((lisr_ & kTcif) != 0 && (cr_ & kTcie) != 0) || ((lisr_ & kHtif) != 0 && (cr_ & kHtie) != 0) ||
      ((lisr_ & kTeif) != 0 && (cr_ & kTeie) != 0) || ((lisr_ & kDmeif) != 0 && (cr_ & kDmeie) != 0) ||
      ((lisr_ & kFeif) != 0 && (fcr_ & kFeie) != 0);
  exceptions_.setLine(irq_, 0, level);
}

}  // namespace emu
