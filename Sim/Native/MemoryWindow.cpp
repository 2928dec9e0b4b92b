/*
 * Reserves a block of anonymous memory at an exact address and releases it on destruction.
 * Construction either obtains the whole range there or throws, so the destructor and contains()
 * can rely on base_ and size_.
 */
#include "MemoryWindow.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace native {

namespace {

std::string hex(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

MemoryWindow::MemoryWindow(std::uintptr_t address, std::size_t size, const std::string& what, Access access)
    : size_(size) {
  void* const wanted = reinterpret_cast<void*>(address);
  const int protection = access == Access::ReadWrite ? PROT_READ | PROT_WRITE : PROT_NONE;
  // MAP_FIXED_NOREPLACE fails on an occupied range, where plain MAP_FIXED would silently replace
  // the mappings already there.
  base_ = mmap(wanted, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE,
               -1, 0);
  if (base_ == MAP_FAILED || base_ != wanted) {
    // Saved first, since munmap and the string building below may change errno.
    const int error = errno;
    if (base_ != MAP_FAILED) munmap(base_, size);  // an old kernel placed it elsewhere
    throw std::runtime_error("cannot map the " + what + " at " + hex(address) + " (" +
                             std::to_string(size / 1024) +
                             " KiB): " + (base_ == MAP_FAILED ? std::strerror(error) : "address taken") +
                             "; is another board running in this process?");
  }
}

MemoryWindow::~MemoryWindow() {
  munmap(base_, size_);
}

bool MemoryWindow::contains(const void* p, std::size_t n) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(base_);
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Checking n against size_ first keeps size_ - n from wrapping. With size 0x1000, 0x20 bytes at
  // offset 0xff0 fail, as 0xff0 exceeds 0xfe0.
  return at >= begin && n <= size_ && at - begin <= size_ - n;
}

}  // namespace native
