/*
 * Holds the power registers and the voltage scale that limits HCLK. A write to CR only stores VOS;
 * pllStarted() copies it to activeVos_, from which maxHclk() picks the limit.
 */
#include "Pwr.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

Pwr::Pwr(Diagnostics& diagnostics, std::function<bool()> pllOn)
    : Peripheral("PWR", PWR_BASE, kPeripheralBlockSize),
      diagnostics_(diagnostics),
      pllOn_(std::move(pllOn)),
      cr_(PWR_CR::RESET_VALUE) {
  registers().define(
      offsetof(PWR_TypeDef, CR),
      Register{"CR", [this] { return cr_; },
               [this](std::uint32_t value, std::uint32_t mask) {
                 // Remembered because writeBits() overwrites it. If the PLL runs, only VOS is put
                 // back and the other bits of the same write stay.
                 const std::uint32_t vos = cr_ & PWR_CR::VOS_Msk;
                 writeBits(cr_, value, mask, PWR_CR::WRITABLE_Msk & ~(PWR_CR::CWUF | PWR_CR::CSBF));
                 if ((cr_ & PWR_CR::VOS_Msk) != vos && pllOn_()) {
                   diagnostics_.note("PWR CR.VOS changed while the PLL runs: the chip ignores it");
                   cr_ = (cr_ & ~PWR_CR::VOS_Msk) | vos;
                 }
               }});
  registers().define(
      offsetof(PWR_TypeDef, CSR),
      Register{"CSR",
               [this] { return csr_ | PWR_CSR::VOSRDY | ((csr_ & PWR_CSR::BRE) != 0 ? PWR_CSR::BRR : 0U); },
               [this](std::uint32_t value, std::uint32_t mask) {
                 // Only these two bits are stored; the ready flags are made up on each read, BRR
                 // following BRE.
                 writeBits(csr_, value, mask, PWR_CSR::EWUP | PWR_CSR::BRE);
               }});
}

void Pwr::reset() {
  cr_ = PWR_CR::RESET_VALUE;
  csr_ = 0;
  // VOS goes back to scale 2, which counts once the PLL starts again.
  activeVos_ = pllOn_() ? 2 : 1;
}

std::uint32_t Pwr::maxHclk() const {
  switch (activeVos_) {
    case 3:
      return 100'000'000U;
    case 2:
      return 84'000'000U;
    // Scale 1 lands here, and so does a VOS field of 0.
    default:
      return 64'000'000U;
  }
}

void Pwr::archive(state::Archive& archive) {
  archive(cr_, csr_, activeVos_);
}

}  // namespace soc
