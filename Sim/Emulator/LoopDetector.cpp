#include "LoopDetector.h"

#include <algorithm>

#include "ThumbCode.h"

namespace emu {

void LoopDetector::arm(std::uint32_t address, std::uint32_t size, const LoopState& state) {
  // Remember the state at the head of this iteration; compare next time.
  if (address != lastMiss_) threshold_ = kFirstThreshold;
  if (address != head_) misses_ = 0;
  armed_ = true;
  head_ = address;
  headState_ = state;
  cycle_.assign(1, Block{address, size});
}

bool LoopDetector::extend(std::uint32_t address, std::uint32_t size) {
  cycle_.push_back(Block{address, size});
  if (cycle_.size() > kMaxCycle) armed_ = false;
  return false;
}

bool LoopDetector::conclude(std::uint32_t address, const LoopState& state) {
  armed_ = false;
  const bool same =
      state == headState_ &&
      std::all_of(cycle_.begin(), cycle_.end(), [this](const Block& block) { return withoutEffects(block); });
  if (same) {
    streak_ = 0;
    misses_ = 0;
    threshold_ = kFirstThreshold;
    return true;
  }
  // The first iterations after an interrupt still carry what it changed:
  // compare the next ones at once.
  if (++misses_ < kQuickRetries) {
    arm(address, cycle_.front().size, state);
    return false;
  }
  // A loop that does change something: look again later, less often.
  misses_ = 0;
  streak_ = 0;
  lastMiss_ = address;
  threshold_ = std::min(threshold_ * 2, kMaxThreshold);
  return false;
}

bool LoopDetector::withoutEffects(const Block& block) {
  const std::uint64_t key = (std::uint64_t{block.address} << 32) | block.size;
  const auto known = classified_.find(key);
  if (known != classified_.end()) return known->second;
  bool clean = true;
  for (std::uint32_t at = block.address; at < block.address + block.size && clean;) {
    const auto first = memory_.read16(at);
    if (!first) {
      clean = false;
      break;
    }
    const unsigned length = thumb::length(*first);
    const auto second = length == 4 ? memory_.read16(at + 2) : std::optional<std::uint16_t>(0);
    clean = second && thumb::withoutEffects(*first, *second);
    at += length;
  }
  classified_.emplace(key, clean);
  return clean;
}

}  // namespace emu
