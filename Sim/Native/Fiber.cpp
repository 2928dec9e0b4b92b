/*
 * Runs a function on a separately mapped stack and passes control between it and the host with
 * ucontext. resume() saves the host's context and enters the fiber; suspend() saves the fiber's
 * and lands back inside that resume(). startSwitch() before a switch and finishSwitch() on arrival
 * tell AddressSanitizer which stack is in use, and do nothing in other builds.
 */
#include "Fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace native {

namespace {

#if defined(__SANITIZE_ADDRESS__)
void startSwitch(void** fakeStack, const void* bottom, std::size_t size) {
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void finishSwitch(void* fakeStack, const void** bottom, std::size_t* size) {
  __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
#else
void startSwitch(void**, const void*, std::size_t) {}
void finishSwitch(void*, const void**, std::size_t*) {}
#endif

}  // namespace

Fiber::Fiber(std::size_t stackSize, Entry entry, void* argument) : entry_(entry), argument_(argument) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages, so that the guard page can be protected on its own: with 4096-byte
  // pages, 10000 becomes 12288 and the mapping 16384.
  stackSize_ = (stackSize + page - 1) / page * page;
  mappingSize_ = stackSize_ + page;  // one guard page below the stack
  mapping_ =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::runtime_error("cannot allocate the firmware's stack");
  mprotect(mapping_, page, PROT_NONE);
  stack_ = static_cast<char*>(mapping_) + page;

  getcontext(&fiberContext_);
  fiberContext_.uc_stack.ss_sp = stack_;
  fiberContext_.uc_stack.ss_size = stackSize_;
  fiberContext_.uc_link = nullptr;
  // makecontext() passes int arguments, so the pointer travels as two 32-bit halves that
  // trampoline() joins again.
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&fiberContext_, reinterpret_cast<void (*)()>(&Fiber::trampoline), 2,
              static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self & 0xFFFFFFFFU));
}

Fiber::~Fiber() {
#if defined(__SANITIZE_ADDRESS__)
  // Frames abandoned on the stack leave their poisoning behind.
  ASAN_UNPOISON_MEMORY_REGION(stack_, stackSize_);
#endif
  munmap(mapping_, mappingSize_);
}

void Fiber::trampoline(unsigned int high, unsigned int low) {
  auto* fiber = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) | low);
  // On first arrival there is no fake stack to restore; the host stack's bounds stored here are
  // what suspend() and leave() announce when switching back.
  finishSwitch(nullptr, &fiber->hostStackBottom_, &fiber->hostStackSize_);
  fiber->entry_(fiber->argument_);
  // With a null uc_link, returning from here would end the thread, so a finished entry leaves
  // explicitly.
  fiber->leave();
}

void Fiber::resume() {
  if (running_ || left_) return;
  running_ = true;
  void* fakeStack = nullptr;
  startSwitch(&fakeStack, stack_, stackSize_);
  swapcontext(&hostContext_, &fiberContext_);
  finishSwitch(fakeStack, nullptr, nullptr);
  running_ = false;
}

void Fiber::suspend() {
  void* fakeStack = nullptr;
  startSwitch(&fakeStack, hostStackBottom_, hostStackSize_);
  swapcontext(&fiberContext_, &hostContext_);
  finishSwitch(fakeStack, &hostStackBottom_, &hostStackSize_);
}

void Fiber::leave() {
  // Set before the switch, since control does not come back here; resume() then does nothing.
  left_ = true;
  startSwitch(nullptr, hostStackBottom_, hostStackSize_);  // this stack is done with
  setcontext(&hostContext_);
  std::abort();  // setcontext does not return
}

}  // namespace native
