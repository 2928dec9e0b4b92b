// Virtual time of the emulated chip: the processor's instructions at the
// core clock (one instruction stands for one cycle), plus the time it
// sleeps or spins idle, which passes without instructions.
#pragma once

#include <cstdint>

#include "MemoryMap.h"

namespace emu {

class VirtualClock {
 public:
  explicit VirtualClock(std::uint32_t cpuHz) { setCpuHz(cpuHz); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Ps now() const { return epochPs_ + (instructions_ - epochInstructions_) * psPerInstruction_; }
  std::uint64_t nowUs() const { return now() / kPsPerUs; }

  // Every executed instruction, from the processor's code hook.
  void countInstruction() { ++instructions_; }
  // Cycles that native code stands for (a register access, a NOP).
  void countCycles(std::uint64_t cycles) { instructions_ += cycles; }
  std::uint64_t instructions() const { return instructions_; }

  std::uint32_t cpuHz() const { return cpuHz_; }
  // Time so far is kept; the following instructions run at the new rate.
  void setCpuHz(std::uint32_t hz);

  // Lets time pass with no instruction (sleep, an idle loop skipped);
  // earlier times are ignored.
  void skipTo(Ps time);
  Ps idle() const { return idle_; }

  // The instruction count at which time reaches `time` (the current count
  // if it has already); kNever stays out of reach.
  std::uint64_t instructionsAt(Ps time) const;

 private:
  void rebase();

  std::uint64_t instructions_ = 0;
  std::uint64_t epochInstructions_ = 0;
  Ps epochPs_ = 0;
  Ps psPerInstruction_ = 1;
  std::uint32_t cpuHz_ = 1;
  Ps idle_ = 0;
};

}  // namespace emu
