// The memory side of the chip's bus masters (the DMA's memory port): where
// an address of the chip's memory map lands in the host's memory. The flash
// image's core serves the chip's SRAM; the native core serves the host
// firmware's own data.
#pragma once

#include <cstdint>
#include <string>

namespace soc {

class MemoryPort {
 public:
  virtual ~MemoryPort() = default;
  // Writes `size` bytes at a 32-bit bus address; false when no memory
  // answers there (a transfer error on the chip).
  virtual bool write(std::uint32_t address, const void* data, std::uint32_t size) = 0;
};

// "0x4001204c": addresses in messages.
std::string hex32(std::uint32_t value);

}  // namespace soc
