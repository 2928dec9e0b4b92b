/*
 * Finds an instruction by decoding the current block again from memory_, stepping by instruction
 * length. Both searches start with the block's address as their answer and stop early where memory
 * cannot be read. accessBy depends on enterBlock and noteAccess having kept the log up to date.
 */
#include "InstructionFinder.h"

#include <algorithm>

namespace emu {

std::uint32_t InstructionFinder::accessBy(const thumb::CoreRegisters& registers) const {
  if (accesses_ == 0) return blockAddress_;
  // After 20 accesses, slot 15 holds the twentieth and slots 0 to 14 the first fifteen.
  const unsigned last = std::min(accesses_, kLogged) - 1;
  const Access access = logged_[last];
  // The same address reached the same way earlier in the block: that many
  // matching instructions ran before this one.
  unsigned earlier = 0;
  for (unsigned i = 0; i < last; ++i) {
    if (logged_[i].address == access.address && logged_[i].write == access.write) ++earlier;
  }
  std::uint32_t found = blockAddress_;
  unsigned matches = 0;
  for (std::uint32_t pc = blockAddress_; pc < blockEnd_;) {
    const auto first = memory_.read16(pc);
    if (!first) break;
    const unsigned length = thumb::length(*first);
    const auto second = length == 4 ? memory_.read16(pc + 2) : std::optional<std::uint16_t>(0);
    if (!second) break;
    const auto reached = thumb::dataAccess(*first, *second, pc, registers);
    // The unsigned difference checks both ends at once: an access below the reached address wraps
    // to a huge value and fails.
    if (reached && reached->write == access.write && access.address - reached->address < reached->length) {
      found = pc;
      if (matches++ == earlier) return pc;
    }
    pc += length;
  }
  return found;
}

std::uint32_t InstructionFinder::lastInstruction() const {
  std::uint32_t last = blockAddress_;
  for (std::uint32_t pc = blockAddress_; pc < blockEnd_;) {
    const auto first = memory_.read16(pc);
    if (!first) break;
    last = pc;
    pc += thumb::length(*first);
  }
  return last;
}

}  // namespace emu
