// The Cortex-M4F registers a debugger sees, numbered as the target
// description gives them, and the two XML documents GDB reads: the target
// description and the memory map.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "DebugTarget.h"

namespace gdb {

// Register numbers: r0..r12, sp, lr, pc, then the system registers, then
// the FPU's d0..d15 and fpscr.
enum Register : int {
  kR0 = 0,
  kSp = 13,
  kLr = 14,
  kPc = 15,
  kXpsr = 16,
  kMsp,
  kPsp,
  kPrimask,
  kBasepri,
  kFaultmask,
  kControl,
  kD0,
  kFpscr = kD0 + 16,
  kRegisterCount
};

// Bytes of a register's value (4, or 8 for d0..d15); 0 for an unknown number.
std::size_t registerSize(int number);
// The core's register behind a number; empty for an unknown number.
std::optional<CoreRegister> coreRegister(int number);

const std::string& targetDescription();
const std::string& memoryMap();

}  // namespace gdb
