// Finds the processor spinning in place: a short cycle of blocks that only
// read memory and registers and comes round with every core register as it
// was, with no peripheral effect and no exception in between. Nothing but
// an interrupt or a DMA transfer can change what such a loop does, so the
// time until then may be skipped; with interrupts masked it never ends.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "MemoryImage.h"
#include "StateArchive.h"

namespace emu {

// The processor state a loop iteration must leave unchanged.
struct LoopState {
  std::array<std::uint32_t, 16> registers{};  // R0-R12, SP, LR, xPSR
  std::uint64_t effects = 0;                  // peripheral writes and volatile reads
  std::uint64_t exceptions = 0;               // exceptions taken
  friend bool operator==(const LoopState& a, const LoopState& b) {
    return a.registers == b.registers && a.effects == b.effects && a.exceptions == b.exceptions;
  }
};

struct Block {
  std::uint32_t address;
  std::uint32_t size;
};

class LoopDetector {
 public:
  explicit LoopDetector(const MemoryImage& memory) : memory_(memory) {}

  // Called at the start of every block. True when the block begins an
  // iteration of a loop that has just come round unchanged; the loop's
  // blocks are then in cycle(). Only a jump back (to an address at or below
  // the block before) can close a loop: other blocks are looked at only
  // while a candidate loop is being followed.
  template <typename StateReader>
  bool onBlock(std::uint32_t address, std::uint32_t size, StateReader&& state) {
    const bool back = address <= previous_;
    previous_ = address;
    if (!back && !armed_) return false;
    Slot& slot = slots_[(address >> 1) & (kSlots - 1)];
    ++sequence_;
    const bool repeats = slot.address == address && sequence_ - slot.sequence <= kMaxCycle;
    slot = Slot{address, sequence_};
    streak_ = repeats ? streak_ + 1 : 0;
    if (!armed_ && streak_ < threshold_) return false;
    if (!armed_) {
      arm(address, size, state());
      return false;
    }
    if (address != head_) return extend(address, size);
    return conclude(address, state());
  }

  const std::vector<Block>& cycle() const { return cycle_; }
  // Code was written: blocks are classified again.
  void codeChanged() { classified_.clear(); }
  // Its state, saved or loaded (what it has learnt of the code is kept).
  void archive(state::Archive& archive) {
    archive(slots_, sequence_, streak_, previous_, threshold_, lastMiss_, misses_, armed_, head_, headState_,
            cycle_);
  }
  // Forget the current candidate (after an interrupt, a skip, a stop).
  void reset() {
    armed_ = false;
    streak_ = 0;
    previous_ = 0xFFFFFFFFU;
  }

 private:
  static constexpr std::uint64_t kMaxCycle = 8;
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::uint32_t kFirstThreshold = 24;
  static constexpr std::uint32_t kMaxThreshold = 1U << 14;
  static constexpr std::uint32_t kQuickRetries = 3;

  struct Slot {
    std::uint32_t address = 0xFFFFFFFFU;
    std::uint64_t sequence = 0;
    void archive(state::Archive& archive) { archive(address, sequence); }
  };

  // Out of line: the block hook inlines only the look at each block.
  [[gnu::noinline]] void arm(std::uint32_t address, std::uint32_t size, const LoopState& state);
  [[gnu::noinline]] bool extend(std::uint32_t address, std::uint32_t size);
  [[gnu::noinline]] bool conclude(std::uint32_t address, const LoopState& state);
  bool withoutEffects(const Block& block);

  const MemoryImage& memory_;
  std::array<Slot, kSlots> slots_{};
  std::uint64_t sequence_ = 0;
  std::uint32_t streak_ = 0;
  std::uint32_t previous_ = 0xFFFFFFFFU;  // the block before
  std::uint32_t threshold_ = kFirstThreshold;
  std::uint32_t lastMiss_ = 0xFFFFFFFFU;
  std::uint32_t misses_ = 0;
  bool armed_ = false;
  std::uint32_t head_ = 0;
  LoopState headState_;
  std::vector<Block> cycle_;
  std::unordered_map<std::uint64_t, bool> classified_;
};

}  // namespace emu
