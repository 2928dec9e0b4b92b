/*
 * Backs flash and SRAM with two host buffers and translates chip addresses into offsets in them.
 * Reads go through at(), which also resolves the flash alias, while write() accepts SRAM only.
 */
#include "MemoryImage.h"

namespace emu {

MemoryImage::MemoryImage() : flash_(soc::kFlash.size, 0xFF), sram_(soc::kSram.size, kSramFill) {}

// Segments must lie wholly in flash at its main address, not the alias, because the offset is
// taken unchecked.
void MemoryImage::program(const std::vector<FlashSegment>& segments) {
  for (const FlashSegment& segment : segments) {
    std::memcpy(flash_.data() + (segment.address - soc::kFlash.base), segment.bytes.data(),
                segment.bytes.size());
  }
}

const std::uint8_t* MemoryImage::at(std::uint32_t address, std::uint32_t size) const {
  if (soc::kFlash.contains(address, size)) return flash_.data() + (address - soc::kFlash.base);
  // The alias shows the same bytes as the flash, so both addresses lead to one buffer.
  if (soc::kFlashAlias.contains(address, size)) return flash_.data() + (address - soc::kFlashAlias.base);
  if (soc::kSram.contains(address, size)) return sram_.data() + (address - soc::kSram.base);
  return nullptr;
}

std::optional<std::uint32_t> MemoryImage::read32(std::uint32_t address) const {
  const std::uint8_t* bytes = at(address, 4);
  if (bytes == nullptr) return std::nullopt;
  std::uint32_t value;
  // memcpy allows an unaligned address; the value takes the host's byte order.
  std::memcpy(&value, bytes, 4);
  return value;
}

std::optional<std::uint16_t> MemoryImage::read16(std::uint32_t address) const {
  const std::uint8_t* bytes = at(address, 2);
  if (bytes == nullptr) return std::nullopt;
  std::uint16_t value;
  std::memcpy(&value, bytes, 2);
  return value;
}

bool MemoryImage::write(std::uint32_t address, const void* data, std::uint32_t size) {
  if (!soc::kSram.contains(address, size)) return false;
  std::memcpy(sram_.data() + (address - soc::kSram.base), data, size);
  return true;
}

}  // namespace emu
