// A block of host memory mapped at a fixed address, so that firmware code
// finds the chip's register blocks (or RAM) where the chip has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace native {

class MemoryWindow {
 public:
  enum class Access { ReadWrite, None };

  // Maps `size` zeroed bytes at `address`; throws std::runtime_error naming
  // `what` when the range cannot be had (taken, or refused by the system).
  // A window without access rights reserves the range: any access faults.
  MemoryWindow(std::uintptr_t address, std::size_t size, const std::string& what,
               Access access = Access::ReadWrite);
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;
  ~MemoryWindow();

  bool contains(const void* p, std::size_t n) const;
  std::uintptr_t base() const { return reinterpret_cast<std::uintptr_t>(base_); }
  std::size_t size() const { return size_; }

 private:
  void* base_;
  std::size_t size_;
};

}  // namespace native
