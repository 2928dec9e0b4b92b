/*
 * Models a USART and an I2C controller as register files whose write handlers carry the behaviour.
 * Each constructor ties register offsets to member variables and handlers. USART writes that can
 * change a status flag or an interrupt enable end in updateLine(), which derives the interrupt
 * level afresh from SR and CR1. Data written to the USART collects in a string, while I2C data
 * writes are refused. Settings that would need behaviour the model lacks throw AccessError, so
 * firmware relying on them stops with a message instead of waiting for something that never comes.
 */
#include "SerialPorts.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "f411_i2c.h"
#include "f411_usart.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// Receiving, the idle line, parity errors, breaks and mute mode.
constexpr std::uint32_t kCr1Unmodelled =
    USART_CR1::SBK | USART_CR1::RWU | USART_CR1::IDLEIE | USART_CR1::RXNEIE | USART_CR1::PEIE;
// SMBus, packet error checking and the bus transfers themselves.
constexpr std::uint32_t kI2cCr1Unmodelled =
    I2C_CR1::SMBUS | I2C_CR1::SMBTYPE | I2C_CR1::ENARP | I2C_CR1::ENPEC | I2C_CR1::START | I2C_CR1::STOP;
// With the I2C interrupt and DMA enables refused, the block needs no interrupt line, and none is
// declared for it.
constexpr std::uint32_t kI2cCr2Unmodelled =
    I2C_CR2::ITERREN | I2C_CR2::ITEVTEN | I2C_CR2::ITBUFEN | I2C_CR2::DMAEN;

}  // namespace

Usart::Usart(std::string blockName, std::uint32_t base)
    : Peripheral(std::move(blockName), base, kPeripheralBlockSize) {
  // blockName has already been moved into the base class, so the message must take the name from
  // name().
  setWidths(kHalfWords | kWords, kHalfWords | kWords,
            this->name() + " takes half-word and word accesses only");
  // The handlers defined below capture `this`, so the object must stay at its address for as long
  // as its registers are in use.
  auto& r = registers();
  r.define(offsetof(USART_TypeDef, SR),
           Register{"SR", [this] { return sr_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      // TC, RXNE, LBD and CTS clear by writing 0.
                      clearOnZero(sr_, value, mask,
                                  USART_SR::TC | USART_SR::RXNE | USART_SR::LBD | USART_SR::CTS);
                      // Clearing TC can drop the interrupt request, so the line is worked out
                      // again after an SR write.
                      updateLine();
                    }});
  // Reads give 0 because nothing is ever received. A write keeps the low 8 bits: 0x141 is recorded
  // as 0x41, 'A'.
  r.define(offsetof(USART_TypeDef, DR),
           Register{"DR", [] { return 0U; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      // Both UE and TE must be set. With either one off the write is dropped:
                      // nothing is recorded and the flags stay as they were.
                      if ((cr1_ & (USART_CR1::UE | USART_CR1::TE)) != (USART_CR1::UE | USART_CR1::TE)) return;
                      // The byte leaves at once: the line is not timed.
                      transmitted_.push_back(static_cast<char>(value & mask));
                      // Both flags rise within the write itself, so firmware polling TXE or TC
                      // sees it on its next read.
                      sr_ |= USART_SR::TXE | USART_SR::TC;
                      updateLine();
                    },
                    true});
  r.storage(offsetof(USART_TypeDef, BRR), "BRR", brr_,
            USART_BRR::DIV_Mantissa_Msk | USART_BRR::DIV_Fraction_Msk);
  r.define(offsetof(USART_TypeDef, CR1),
           Register{"CR1", [this] { return cr1_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      writeBits(cr1_, value, mask, USART_CR1::WRITABLE_Msk);
                      // The test runs on the stored register after the write has been merged in,
                      // so it sees the bits kept from before as well as the new ones.
                      if ((cr1_ & kCr1Unmodelled) != 0) {
                        throw AccessError(name() +
                                          ": receive, idle and error interrupts and break or mute "
                                          "modes are not modelled");
                      }
                      // Setting TXEIE while TXE is already 1 must request an interrupt at once,
                      // without waiting for another byte.
                      updateLine();
                    }});
  r.storage(offsetof(USART_TypeDef, CR2), "CR2", cr2_, USART_CR2::WRITABLE_Msk, [this] {
    if ((cr2_ & (USART_CR2::CLKEN | USART_CR2::LINEN)) != 0)
      throw AccessError(name() + ": synchronous and LIN modes are not modelled");
  });
  r.storage(offsetof(USART_TypeDef, CR3), "CR3", cr3_, USART_CR3::WRITABLE_Msk, [this] {
    // ONEBIT is the one CR3 bit that firmware may set; it concerns receive sampling, which has no
    // effect here.
    if ((cr3_ & ~USART_CR3::ONEBIT) != 0) {
      throw AccessError(name() +
                        ": DMA, flow control, IrDA, smartcard and half-duplex modes are not modelled");
    }
  });
  r.storage(offsetof(USART_TypeDef, GTPR), "GTPR", gtpr_, USART_GTPR::GT_Msk | USART_GTPR::PSC_Msk);
}

// The transmitted text is kept across a reset. updateLine() comes last, when CR1 is 0 and both
// enables are off, so the line ends low.
void Usart::reset() {
  sr_ = USART_SR::RESET_VALUE;
  brr_ = cr1_ = cr2_ = cr3_ = gtpr_ = 0;
  updateLine();
}

void Usart::updateLine() {
  // Each flag counts only with its own enable. With TCIE set and TXEIE clear, a DR write raises
  // the line through TC, and writing 0 to TC in SR lowers it again.
  const bool level = ((sr_ & USART_SR::TXE) != 0 && (cr1_ & USART_CR1::TXEIE) != 0) ||
                     ((sr_ & USART_SR::TC) != 0 && (cr1_ & USART_CR1::TCIE) != 0);
  irq_.set(level);
}

I2c::I2c(std::string blockName, std::uint32_t base)
    : Peripheral(std::move(blockName), base, kPeripheralBlockSize) {
  setWidths(kHalfWords | kWords, kHalfWords | kWords,
            this->name() + " takes half-word and word accesses only");
  auto& r = registers();
  r.define(offsetof(I2C_TypeDef, CR1),
           Register{"CR1", [this] { return cr1_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      writeBits(cr1_, value, mask, I2C_CR1::WRITABLE_Msk);
                      // A software reset puts every register back (RM0383 18.6.1).
                      if ((cr1_ & I2C_CR1::SWRST) != 0) {
                        // SWRST is tested before the refused bits, so a write holding both SWRST
                        // and START resets the block and returns without an error. CR1 then holds
                        // SWRST alone, until firmware writes that bit back to 0.
                        cr2_ = oar1_ = oar2_ = ccr_ = fltr_ = 0;
                        trise_ = I2C_TRISE::RESET_VALUE;
                        cr1_ = I2C_CR1::SWRST;
                        return;
                      }
                      if ((cr1_ & kI2cCr1Unmodelled) != 0) {
                        throw AccessError(name() +
                                          ": bus transfers (START, STOP, ACK, SMBus, PEC) are not modelled");
                      }
                    }});
  r.storage(offsetof(I2C_TypeDef, CR2), "CR2", cr2_, I2C_CR2::WRITABLE_Msk, [this] {
    if ((cr2_ & kI2cCr2Unmodelled) != 0)
      throw AccessError(name() + ": interrupts and DMA requests are not modelled");
  });
  r.storage(offsetof(I2C_TypeDef, OAR1), "OAR1", oar1_,
            I2C_OAR1::ADDMODE | I2C_OAR1::BIT14 | I2C_OAR1::ADD_Msk);
  r.storage(offsetof(I2C_TypeDef, OAR2), "OAR2", oar2_, I2C_OAR2::ADD2_Msk | I2C_OAR2::ENDUAL);
  r.define(offsetof(I2C_TypeDef, DR),
           Register{"DR", [] { return 0U; },
                    [this](std::uint32_t, std::uint32_t) {
                      // A data write would begin a transfer that could never finish on an idle
                      // bus, so it is reported here.
                      throw AccessError(name() + ": bus transfers are not modelled");
                    },
                    true});
  // The bus is idle: no event, no error, not busy.
  r.define(offsetof(I2C_TypeDef, SR1),
           Register{"SR1", [] { return 0U; }, [](std::uint32_t, std::uint32_t) {}, true});
  r.readOnly(
      offsetof(I2C_TypeDef, SR2), "SR2", [] { return 0U; }, true);
  r.storage(offsetof(I2C_TypeDef, CCR), "CCR", ccr_, I2C_CCR::FS | I2C_CCR::DUTY | I2C_CCR::CCR_Msk);
  r.storage(offsetof(I2C_TypeDef, TRISE), "TRISE", trise_, I2C_TRISE::TRISE_Msk);
  r.storage(offsetof(I2C_TypeDef, FLTR), "FLTR", fltr_, I2C_FLTR::ANOFF | I2C_FLTR::DNF_Msk);
}

void I2c::reset() {
  cr1_ = cr2_ = oar1_ = oar2_ = ccr_ = fltr_ = 0;
  // TRISE has a reset value of its own, so it stays out of the chain of zeroes; the software reset
  // in CR1 treats it the same way.
  trise_ = I2C_TRISE::RESET_VALUE;
}

void Usart::archive(state::Archive& archive) {
  // Saving and loading share this one list, so its order is the snapshot's layout. For irq_ only
  // the level is stored; the connection to the NVIC comes from the chip's constructor.
  archive(irq_, sr_, brr_, cr1_, cr2_, cr3_, gtpr_, transmitted_);
}

void I2c::archive(state::Archive& archive) {
  archive(cr1_, cr2_, oar1_, oar2_, ccr_, trise_, fltr_);
}

}  // namespace soc
