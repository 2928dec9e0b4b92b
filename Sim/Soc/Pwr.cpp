#include "Pwr.h"

#include "MemoryMap.h"

namespace emu {
namespace {

constexpr std::uint32_t kCrReset = 0x00008000U;  // VOS = scale 2
constexpr std::uint32_t kVosMask = 3U << 14;
constexpr std::uint32_t kCrWritable = 0x0000AFF3U | kVosMask;
constexpr std::uint32_t kCsrVosRdy = 1U << 14;
constexpr std::uint32_t kCsrBre = 1U << 9;
constexpr std::uint32_t kCsrBrr = 1U << 3;

}  // namespace

Pwr::Pwr(Diagnostics& diagnostics, std::function<bool()> pllOn)
    : Peripheral("PWR", 0x40007000U, kPeripheralBlockSize),
      diagnostics_(diagnostics),
      pllOn_(std::move(pllOn)),
      cr_(kCrReset) {
  registers().define(
      0x00, Register{"CR", [this] { return cr_; },
                     [this](std::uint32_t value, std::uint32_t mask) {
                       const std::uint32_t vos = cr_ & kVosMask;
                       writeBits(cr_, value, mask, kCrWritable & ~0x0CU);  // CWUF, CSBF: write-only
                       if ((cr_ & kVosMask) != vos && pllOn_()) {
                         diagnostics_.note("PWR CR.VOS changed while the PLL runs: the chip ignores it");
                         cr_ = (cr_ & ~kVosMask) | vos;
                       }
                     }});
  registers().define(
      0x04, Register{"CSR", [this] { return csr_ | kCsrVosRdy | ((csr_ & kCsrBre) != 0 ? kCsrBrr : 0U); },
                     [this](std::uint32_t value, std::uint32_t mask) {
                       writeBits(csr_, value, mask, (1U << 8) | kCsrBre);
                     }});
}

void Pwr::reset() {
  cr_ = kCrReset;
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
    default:
      return 64'000'000U;
  }
}

}  // namespace emu
