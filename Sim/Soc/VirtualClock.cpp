/*
 * Keeps time as an epoch plus the cycles run since, so a new clock rate or an idle skip only has
 * to move the epoch.
 */
#include "VirtualClock.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include "StateArchive.h"

namespace soc {

void VirtualClock::rebase() {
  epochPs_ = now();
  epochCycles_ = cycles_;
}

std::string VirtualClock::nowText() const {
  const std::uint64_t us = nowUs();
  char text[48];
  std::snprintf(text, sizeof text, "t=%" PRIu64 ".%03" PRIu64 " ms", us / 1000U, us % 1000U);
  return text;
}

void VirtualClock::setCpuHz(std::uint32_t hz) {
  // Must come before psPerCycle_ changes, or cycles already run would be priced at the new rate.
  rebase();
  cpuHz_ = hz == 0 ? 1 : hz;
  psPerCycle_ = 1'000'000'000'000ULL / cpuHz_;
  if (psPerCycle_ == 0) psPerCycle_ = 1;
}

void VirtualClock::skipTo(Ps time) {
  const Ps current = now();
  if (time <= current) return;
  idle_ += time - current;
  epochPs_ = time;
  epochCycles_ = cycles_;
}

std::uint64_t VirtualClock::cyclesAt(Ps time) const {
  if (time == kNever) return std::numeric_limits<std::uint64_t>::max();
  const Ps current = now();
  if (time <= current) return cycles_;
  // Rounds up so that the time is reached: 25,000 ps ahead at 10,000 ps per cycle takes 3 cycles.
  return cycles_ + (time - current + psPerCycle_ - 1) / psPerCycle_;
}

void VirtualClock::archive(state::Archive& archive) {
  archive(cycles_, instructions_, epochCycles_, epochPs_, psPerCycle_, cpuHz_, idle_);
}

}  // namespace soc
