// Positions in the run and snapshots of the core. A position counts the
// instructions run and the exceptions entered. Blocks are charged (time,
// instructions) as they begin, so a stop inside one leaves the rest of it
// charged ahead: the position subtracts it, and the run that resumes there
// does not charge it again nor look at a block boundary that the run
// without the stop would not have met.
#include <algorithm>
#include <stdexcept>

#include "Cpu.h"
#include "StateArchive.h"
#include "ThumbCode.h"

namespace emu {

std::uint64_t Cpu::instructionsIn(std::uint32_t from, std::uint32_t end) const {
  std::uint64_t count = 0;
  for (std::uint32_t at = from; at < end; ++count) {
    const auto half = memory_.read16(at);
    if (!half) break;
    at += thumb::length(*half);
  }
  return count;
}

std::uint64_t Cpu::position() const {
  const std::uint64_t charged = clock_.instructions() + exceptionsTaken_;
  return chargedAhead_ ? charged - instructionsIn(resume_, chargedEnd_) : charged;
}

std::uint64_t Cpu::positionOf(std::uint32_t address) {
  if (address < walkAddress_) {
    walkAddress_ = blockStart_;
    walkPosition_ = blockPosition_;
  }
  while (walkAddress_ < address) {
    const auto half = memory_.read16(walkAddress_);
    walkAddress_ += half ? thumb::length(*half) : 2U;
    ++walkPosition_;
  }
  return walkPosition_;
}

bool Cpu::limitReachedBy(std::uint32_t address, std::uint32_t size) {
  // With the instruction hook the limit is found at its very instruction.
  if (instructionHook_ != 0) return false;
  const std::uint64_t here = clock_.instructions() + exceptionsTaken_;
  if (here + instructionsIn(address, address + size) < positionLimit_) return false;
  // This block reaches the limit: it runs again, instruction by
  // instruction (runUntil); its boundary is passed again, to the same end.
  debugStop_ = DebugStop::Position;
  passBreakpoint_ = false;
  leaveBlock(address);
  return true;
}

std::vector<std::uint8_t> Cpu::saveRegisters() {
  if (uc_context_save(uc_, context_) != UC_ERR_OK)
    throw std::runtime_error("chip emulator: cannot save the processor's registers");
  const std::size_t size = uc_context_size(uc_);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(context_);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

void Cpu::loadRegisters(const std::vector<std::uint8_t>& context) {
  if (context.size() != uc_context_size(uc_))
    throw std::runtime_error("chip emulator: a snapshot of another processor's registers");
  std::copy(context.begin(), context.end(), reinterpret_cast<std::uint8_t*>(context_));
  if (uc_context_restore(uc_, context_) != UC_ERR_OK)
    throw std::runtime_error("chip emulator: cannot load the processor's registers");
}

void Cpu::archive(state::Archive& archive) {
  archive(resume_, deadline_, nextEvent_, target_, sleeping_, halted_, haltReason_, memoryFault_, frames_,
          exceptionsTaken_, arrivalAddress_, vectorEntry_, vectoredTo_, vectoredException_, thumbCleared_,
          pendingTiming_, passBreakpoint_, chargedAhead_, chargedEnd_, idleAt_, loopsStale_, cycles_, loops_,
          finder_);
  // Where the hook counts the block's positions from matters only inside a
  // block a stop cut.
  std::uint32_t start = chargedAhead_ ? blockStart_ : 0, walk = chargedAhead_ ? walkAddress_ : 0;
  std::uint64_t position = chargedAhead_ ? blockPosition_ : 0, walked = chargedAhead_ ? walkPosition_ : 0;
  archive(start, position, walk, walked);
  if (archive.loading()) {
    blockStart_ = start;
    blockPosition_ = position;
    walkAddress_ = walk;
    walkPosition_ = walked;
  }
  // The instruction the hook last saw is no state: it is where the run is.
  // Nor are the masks read at some cycle, nor a wake-up's shortcut (the
  // first block takes the exception the same).
  if (archive.loading()) {
    pc_ = resume_;
    masksKnown_ = false;
    woken_ = false;
  }
}

}  // namespace emu
