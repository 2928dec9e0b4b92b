// Names the instruction behind a peripheral access or a fault without a
// hook on every instruction. The processor reports the blocks it runs, and
// at each memory access Unicorn keeps the core registers current (but not
// the PC): the instruction is the load or store of the block being run
// whose address, computed from those registers, covers the access. Two
// alike in one block are told apart by the accesses to the same address
// made before in that block.
#pragma once

#include <array>
#include <cstdint>

#include "MemoryImage.h"
#include "StateArchive.h"
#include "ThumbCode.h"

namespace emu {

class InstructionFinder {
 public:
  explicit InstructionFinder(const MemoryImage& memory) : memory_(memory) {}

  // The processor starts a block.
  void enterBlock(std::uint32_t address, std::uint32_t size) {
    blockAddress_ = address;
    blockEnd_ = address + size;
    accesses_ = 0;
  }
  // An access by the block being run reaches the register blocks or
  // faults; the last one noted is the one accessBy looks for (in a block
  // with very many, the earliest are kept to tell alike ones apart).
  void noteAccess(std::uint32_t address, bool write) {
    logged_[accesses_ < kLogged ? accesses_ : kLogged - 1] = Access{address, write};
    ++accesses_;
  }

  // The instruction that made the access noted last, with the registers as
  // they stand at that access; the block's first instruction when none of
  // its instructions reaches that address.
  std::uint32_t accessBy(const thumb::CoreRegisters& registers) const;
  // The block's last instruction: the branch that left it.
  std::uint32_t lastInstruction() const;
  // Its state, saved or loaded.
  void archive(state::Archive& archive) { archive(blockAddress_, blockEnd_, accesses_, logged_); }
  bool inBlock(std::uint32_t address) const { return address >= blockAddress_ && address < blockEnd_; }
  std::uint32_t blockAddress() const { return blockAddress_; }
  std::uint32_t blockEnd() const { return blockEnd_; }

 private:
  static constexpr unsigned kLogged = 16;
  struct Access {
    std::uint32_t address;
    bool write;
    void archive(state::Archive& archive) { archive(address, write); }
  };

  const MemoryImage& memory_;
  std::uint32_t blockAddress_ = 0;
  std::uint32_t blockEnd_ = 0;
  unsigned accesses_ = 0;
  std::array<Access, kLogged> logged_{};
};

}  // namespace emu
