#include "VirtualClock.h"

#include <limits>

namespace emu {

void VirtualClock::rebase() {
  epochPs_ = now();
  epochInstructions_ = instructions_;
}

void VirtualClock::setCpuHz(std::uint32_t hz) {
  rebase();
  cpuHz_ = hz == 0 ? 1 : hz;
  psPerInstruction_ = 1'000'000'000'000ULL / cpuHz_;
  if (psPerInstruction_ == 0) psPerInstruction_ = 1;
}

void VirtualClock::skipTo(Ps time) {
  const Ps current = now();
  if (time <= current) return;
  idle_ += time - current;
  epochPs_ = time;
  epochInstructions_ = instructions_;
}

std::uint64_t VirtualClock::instructionsAt(Ps time) const {
  if (time == kNever) return std::numeric_limits<std::uint64_t>::max();
  const Ps current = now();
  if (time <= current) return instructions_;
  return instructions_ + (time - current + psPerInstruction_ - 1) / psPerInstruction_;
}

}  // namespace emu
