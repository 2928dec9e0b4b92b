#include "FlashInterface.h"

#include "MemoryMap.h"

namespace emu {

FlashInterface::FlashInterface(std::function<void()> latencyChanged)
    : Peripheral("FLASH", 0x40023C00U, kPeripheralBlockSize), latencyChanged_(std::move(latencyChanged)) {
  auto& r = registers();
  // LATENCY, PRFTEN, ICEN, DCEN, ICRST, DCRST.
  r.storage(0x00, "ACR", acr_, 0x00001F0FU, [this] { latencyChanged_(); });
  auto noProgramming = [](std::uint32_t, std::uint32_t) {
    throw AccessError("programming the flash is not modelled");
  };
  r.define(0x04, Register{"KEYR", {}, noProgramming});
  r.define(0x08, Register{"OPTKEYR", {}, noProgramming});
  r.define(0x0C, Register{"SR", [] { return 0U; }, [](std::uint32_t, std::uint32_t) {}});
  r.define(0x10, Register{"CR", [] { return 0x80000000U; },  // LOCK
                          [](std::uint32_t value, std::uint32_t mask) {
                            if ((value & mask & 0x7FFFFFFFU) != 0)
                              throw AccessError("programming the flash is not modelled");
                          }});
  r.define(0x14, Register{"OPTCR", [] { return 0x0FFFAAEDU; }, noProgramming});
}

std::uint32_t FlashInterface::latencyNeeded(std::uint32_t hclk) {
  if (hclk <= 30'000'000U) return 0;
  if (hclk <= 64'000'000U) return 1;
  if (hclk <= 90'000'000U) return 2;
  return 3;
}

}  // namespace emu
