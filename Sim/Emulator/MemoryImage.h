// The chip's memories as host buffers: 512 KiB of flash (erased to 0xFF,
// then programmed with the image) and 128 KiB of SRAM. The processor maps
// them directly; exception frames and DMA transfers use them from here.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "ElfImage.h"
#include "Soc/MemoryMap.h"
#include "Soc/MemoryPort.h"

namespace emu {

class MemoryImage final : public soc::MemoryPort {
 public:
  // SRAM content at power-on: not zero on a real chip; a fixed pattern
  // keeps runs repeatable and shows reads of memory nobody initialised.
  static constexpr std::uint8_t kSramFill = 0xA5;

  MemoryImage();
  void program(const std::vector<FlashSegment>& segments);

  std::uint8_t* flash() { return flash_.data(); }
  std::uint8_t* sram() { return sram_.data(); }

  // Reads of flash (and its alias at 0) and SRAM; empty outside them.
  std::optional<std::uint32_t> read32(std::uint32_t address) const;
  std::optional<std::uint16_t> read16(std::uint32_t address) const;
  // Writes to SRAM (the flash is read-only); false outside it.
  bool write(std::uint32_t address, const void* data, std::uint32_t size) override;

  // Direct access to SRAM words, for exception frames.
  bool sramHolds(std::uint32_t address, std::uint32_t size) const {
    return soc::kSram.contains(address, size);
  }
  std::uint32_t sramWord(std::uint32_t address) const {
    std::uint32_t value;
    std::memcpy(&value, sram_.data() + (address - soc::kSram.base), 4);
    return value;
  }
  void setSramWord(std::uint32_t address, std::uint32_t value) {
    std::memcpy(sram_.data() + (address - soc::kSram.base), &value, 4);
  }

 private:
  const std::uint8_t* at(std::uint32_t address, std::uint32_t size) const;

  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> sram_;
};

}  // namespace emu
