/*
 * The flash interface is modelled as far as wait states and cache control need it: ACR is stored,
 * and its callback informs the owner and then the listeners. Programming and erasing are refused
 * with an AccessError.
 */
#include "FlashInterface.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

FlashInterface::FlashInterface(std::function<void()> latencyChanged)
    : Peripheral("FLASH", FLASH_R_BASE, kPeripheralBlockSize), latencyChanged_(std::move(latencyChanged)) {
  auto& r = registers();
  r.storage(offsetof(FLASH_TypeDef, ACR), "ACR", acr_,
            FLASH_ACR::LATENCY_Msk | FLASH_ACR::PRFTEN | FLASH_ACR::ICEN | FLASH_ACR::DCEN |
                FLASH_ACR::ICRST | FLASH_ACR::DCRST,
            [this] {
              latencyChanged_();
              for (auto& listener : accessListeners_) listener(acr_);
            });
  auto noProgramming = [](std::uint32_t, std::uint32_t) {
    throw AccessError("programming the flash is not modelled");
  };
  r.define(offsetof(FLASH_TypeDef, KEYR), Register{"KEYR", {}, noProgramming});
  r.define(offsetof(FLASH_TypeDef, OPTKEYR), Register{"OPTKEYR", {}, noProgramming});
  // SR reads 0, so a loop waiting for the busy flag ends at once.
  r.define(offsetof(FLASH_TypeDef, SR),
           Register{"SR", [] { return 0U; }, [](std::uint32_t, std::uint32_t) {}});
  r.define(offsetof(FLASH_TypeDef, CR),
           Register{"CR", [] { return FLASH_CR::LOCK; },
                    [](std::uint32_t value, std::uint32_t mask) {
                      // CR reads as locked, and a write that sets no bit other than LOCK is
                      // accepted without effect.
                      if ((value & mask & ~FLASH_CR::LOCK) != 0)
                        throw AccessError("programming the flash is not modelled");
                    }});
  r.define(offsetof(FLASH_TypeDef, OPTCR),
           Register{"OPTCR", [] { return FLASH_OPTCR::RESET_VALUE; }, noProgramming});
}

// The position in the limit table is the number of wait states, and a clock equal to a limit still
// fits it. Above the last limit the largest number in the table is returned.
std::uint32_t FlashInterface::latencyNeeded(std::uint32_t hclk) {
  std::uint32_t waitStates = 0;
  for (const std::uint32_t most : FLASH_ACR::MAX_HCLK_HZ) {
    if (hclk <= most) return waitStates;
    ++waitStates;
  }
  return waitStates - 1;
}

void FlashInterface::archive(state::Archive& archive) {
  archive(acr_);
}

}  // namespace soc
