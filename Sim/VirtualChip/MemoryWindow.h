// A block of host memory mapped at a fixed address, so that firmware code
// finds the chip's register blocks (or RAM) where the chip has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vchip {

class MemoryWindow {
 public:
  // Maps `size` zeroed bytes at `address`; throws std::runtime_error naming
  // `what` when the range cannot be had (taken, or refused by the system).
  MemoryWindow(std::uintptr_t address, std::size_t size, const std::string& what);
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;
  ~MemoryWindow();

  bool contains(const void* p, std::size_t n) const;

 private:
  void* base_;
  std::size_t size_;
};

}  // namespace vchip
