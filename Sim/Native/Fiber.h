// A second flow of control with its own stack: the firmware's thread mode
// runs on it, and gives control back to the front end where it waits.
// Switches are annotated for AddressSanitizer.
#pragma once

#include <ucontext.h>

#include <cstddef>

namespace native {

class Fiber {
 public:
  using Entry = void (*)(void* argument);

  Fiber(std::size_t stackSize, Entry entry, void* argument);
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;
  // A fiber that is suspended is abandoned with its stack: whatever runs on
  // it must hold no resources across a suspension.
  ~Fiber();

  // From the host: runs the fiber until it suspends or leaves for good.
  void resume();
  // From the fiber: back to the host; returns when the host resumes it.
  void suspend();
  // From the fiber: back to the host for good.
  [[noreturn]] void leave();

  bool running() const { return running_; }  // true while control is on the fiber
  bool left() const { return left_; }
  const char* stackBase() const { return stack_; }
  std::size_t stackSize() const { return stackSize_; }

 private:
  static void trampoline(unsigned int high, unsigned int low);

  Entry entry_;
  void* argument_;
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  char* stack_ = nullptr;
  std::size_t stackSize_ = 0;
  ucontext_t fiberContext_{};
  ucontext_t hostContext_{};
  const void* hostStackBottom_ = nullptr;
  std::size_t hostStackSize_ = 0;
  bool running_ = false;
  bool left_ = false;
};

}  // namespace native
