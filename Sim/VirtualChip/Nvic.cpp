/*
 * Encodes priorities under the current grouping, and keeps the enable flags in step with a sorted
 * list of enabled interrupts.
 */
#include "Nvic.h"

#include <algorithm>

namespace vchip {

Nvic::Nvic() {
  enabledList_.reserve(kDeviceIrqCount);
}

std::uint8_t Nvic::encode(std::uint32_t preempt, std::uint32_t sub) const {
  // Of the 4 implemented bits, PRIGROUP 3 (or less) leaves all 4 to preemption
  // and PRIGROUP 7 leaves none (PM0214 table 45).
  constexpr std::uint32_t kBits = 4;
  // PRIGROUP 5 gives 2 bits to each part: preempt 2 with sub 1 becomes (2 << 2) | 1 = 9.
  const std::uint32_t preemptBits = std::min<std::uint32_t>(7U - prigroup_, kBits);
  const std::uint32_t subBits = kBits - preemptBits;
  const std::uint32_t preemptPart = (preempt & ((1U << preemptBits) - 1U)) << subBits;
  const std::uint32_t subPart = sub & ((1U << subBits) - 1U);
  return static_cast<std::uint8_t>(preemptPart | subPart);
}

void Nvic::enable(int irqn) {
  // Without this return a second enable would list the interrupt twice.
  if (enabled_[irqn]) return;
  enabled_[irqn] = true;
  enabledList_.insert(std::upper_bound(enabledList_.begin(), enabledList_.end(), irqn), irqn);
}

void Nvic::disable(int irqn) {
  if (!enabled_[irqn]) return;
  enabled_[irqn] = false;
  // The flag test above ensures that find succeeds; erasing end() would be undefined.
  enabledList_.erase(std::find(enabledList_.begin(), enabledList_.end(), irqn));
}

}  // namespace vchip
