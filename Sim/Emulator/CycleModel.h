// The Cortex-M4's timing, for the virtual time of the image: each block the
// processor runs is priced from its instructions' documented cycle counts
// (Cortex-M4 TRM, "Processor instruction timings"), the pipeline refill after
// a taken branch, the flash wait states its instruction fetches and literal
// loads meet behind the flash accelerator (RM0383 3.4: LATENCY, prefetch
// buffer, 64-line instruction cache, 8-line data cache, 128-bit lines), and
// the bus cycles of peripheral accesses. Exception entry, return and
// tail-chaining have their own costs.
//
// Timings used (P = pipeline refill, N = registers transferred):
//   data processing, MOV, compare, IT, MUL, long multiply  1
//   MLA, MLS                                               2
//   SDIV, UDIV                                             12 (the documented bound; operands unknown)
//   LDR/STR (any width), VLDR/VSTR                         2, or 1 right after another load or store
//   LDRD/STRD                                              3
//   LDM/STM, PUSH/POP, VLDM/VSTM/VPUSH/VPOP                1 + N
//   B, BL, BX, BLX, CBZ/CBNZ and B<cond> taken             1 + P; not taken 1
//   POP/LDM/LDR into PC, TBB/TBH                           their load cost + P
//   VDIV, VSQRT 14; VMLA/VMLS/VNMLA/VNMLS/VFMA/VFMS 3; other FP 1
//   P: 1 for a direct branch, 2 for an indirect one (no early target), one
//      more when the target is a 32-bit instruction that is not word-aligned
//   exception entry 12, return 10, tail-chain 6; an FP frame adds 18 each way
//   flash: LATENCY wait states for each 128-bit line fetched from the flash
//      (a jump to a line neither in the instruction cache nor in the line
//      being read; without the prefetch buffer, every new line too) and for
//      each literal load whose line is not in the data cache
//   peripherals: AHB 1 cycle per access, APB 1 + 2 PCLK cycles (the bridge)
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "MemoryImage.h"

namespace state {
class Archive;
}  // namespace state

namespace emu {

class CycleModel {
 public:
  // Exception costs (Cortex-M4 TRM, "Exception handling").
  static constexpr std::uint32_t kEntryCycles = 12;
  static constexpr std::uint32_t kReturnCycles = 10;
  static constexpr std::uint32_t kTailChainCycles = 6;
  static constexpr std::uint32_t kFpFrameCycles = 18;
  // The flash accelerator (RM0383 3.4.2).
  static constexpr std::uint32_t kLineBytes = 16;
  static constexpr std::size_t kInstructionCacheLines = 64;
  static constexpr std::size_t kDataCacheLines = 8;

  struct Cost {
    std::uint32_t instructions = 0;
    std::uint32_t cycles = 0;
  };

  explicit CycleModel(const MemoryImage& memory);

  // FLASH ACR as the firmware last wrote it: LATENCY, PRFTEN, ICEN, DCEN,
  // ICRST, DCRST.
  void setFlashAccess(std::uint32_t acr);
  // Bus clocks, for the APB bridge's cycles.
  void setBusClocks(std::uint32_t hclk, std::uint32_t pclk1, std::uint32_t pclk2);

  // The block the processor is about to run: its instructions and cycles,
  // with the refill of the branch that led here and its flash stalls.
  Cost block(std::uint32_t address, std::uint32_t size);
  // Cycles of one access to a peripheral register.
  std::uint32_t peripheralAccess(std::uint32_t address) const;
  // Exceptions: the flow of instructions is broken; the next block is
  // reached by the vector (or the return), not by a branch.
  std::uint32_t exceptionEntry(bool fpFrame, std::uint32_t vectorAddress);
  std::uint32_t exceptionReturn(bool fpFrame);
  std::uint32_t tailChain(std::uint32_t vectorAddress);
  // The run stopped or restarted somewhere else: nothing carries over.
  void breakFlow() {
    previousEnd_ = kFlowBroken;
    previousRefill_ = 0;
  }
  // Code was written into the flash (a debugger's load): the blocks
  // decoded from it before are decoded again.
  void codeChanged();
  // The timing state (the set-up, the accelerator's caches, the flow),
  // saved or loaded: snapshots of the whole machine. What is decoded from
  // the code is not state: it is decoded again as needed.
  void archive(state::Archive& archive);

 private:
  // What the instructions of a block cost, fixed by their encodings, and
  // the flash lines its fetches and literal loads meet.
  struct Decoded {
    std::uint32_t size = 0;
    std::uint32_t instructions = 0;
    std::uint32_t cycles = 0;
    std::uint32_t firstLine = 0;  // flash lines of the first and last instruction bytes
    std::uint32_t lastLine = 0;
    std::uint32_t literalsBegin = 0;  // the lines of its literal loads, in literalLines_
    std::uint32_t literalCount = 0;
    std::uint8_t exitRefill = 0;      // the refill after its last instruction, when taken
    std::uint8_t misalignedWide = 0;  // 1: the first instruction is 32 bits wide, not word-aligned
  };

  // A cache of flash lines with least-recently-used replacement: the held
  // lines in a list from the most recent to the least, linked through a
  // table indexed by line, so that a use costs a few loads and stores.
  class LineCache {
   public:
    LineCache(std::size_t capacity, std::size_t lines);
    // True when the line is held; it is then the most recent. A miss
    // brings the line in, in place of the least recent when full.
    [[gnu::always_inline]] bool use(std::uint32_t line) {
      Link& link = links_[line];
      if (link.next == kAbsent) {
        bringIn(line);
        return false;
      }
      if (links_[head_].next != line) {
        links_[link.prev].next = link.next;
        links_[link.next].prev = link.prev;
        linkFirst(line);
      }
      return true;
    }
    void clear();
    // The lines held, least recent first, saved or loaded: a cache loaded
    // behaves as the one saved.
    void archive(state::Archive& archive);

   private:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFU;
    struct Link {
      std::uint32_t prev = kAbsent;
      std::uint32_t next = kAbsent;  // kAbsent: the line is not held
    };
    void linkFirst(std::uint32_t line) {
      Link& link = links_[line];
      link.prev = head_;
      link.next = links_[head_].next;
      links_[link.next].prev = line;
      links_[head_].next = line;
    }
    // A miss: the least recent line makes room when the cache is full.
    [[gnu::noinline]] void bringIn(std::uint32_t line);

    std::size_t capacity_;
    std::size_t held_ = 0;
    std::uint32_t head_;       // the list's own entry, after the lines: next is the most recent
    std::vector<Link> links_;  // per flash line, then the head
  };

  // Decodes a block; the lines of its literal loads go to `literals`.
  Decoded decode(std::uint32_t address, std::uint32_t size, std::vector<std::uint32_t>& literals) const;
  const Decoded& decoded(std::uint32_t address, std::uint32_t size) {
    const std::uint32_t slot = blockAt_[(address & (soc::kFlash.size - 1)) / 2];
    if (slot != 0 && blocks_[slot - 1].size == size) return blocks_[slot - 1];
    return decodedOnce(address, size);
  }
  [[gnu::noinline]] const Decoded& decodedOnce(std::uint32_t address, std::uint32_t size);
  std::uint32_t fetchStalls(const Decoded& block, bool sequential);
  std::uint32_t literalStalls(const Decoded& block);
  std::uint32_t literalStall(std::uint32_t line);
  [[gnu::noinline]] Cost outsideFlash(std::uint32_t address, std::uint32_t size);

  const MemoryImage& memory_;
  // Flash blocks, found by the halfword they start at (index + 1; 0 for
  // none); a second block of another size at the same address goes to the
  // map.
  std::vector<Decoded> blocks_;
  std::vector<std::uint32_t> blockAt_;
  std::unordered_map<std::uint64_t, std::size_t> otherBlocks_;
  std::vector<std::uint32_t> literalLines_;
  // Code in SRAM may change: decoded each time, its literal lines here.
  Decoded fresh_;
  std::vector<std::uint32_t> freshLiterals_;

  std::uint32_t latency_ = 0;
  bool prefetch_ = false;
  bool instructionCacheOn_ = false;
  bool dataCacheOn_ = false;
  std::uint32_t apb1Cycles_ = 3;
  std::uint32_t apb2Cycles_ = 3;

  LineCache instructionCache_;
  LineCache dataCache_;
  std::uint32_t bufferLine_ = 0xFFFFFFFFU;  // the line the flash interface last read

  // Where the block before ended (odd, never a block's address, when the
  // flow was broken) and the refill its exit costs when taken.
  static constexpr std::uint32_t kFlowBroken = 1;
  std::uint32_t previousEnd_ = kFlowBroken;
  std::uint32_t previousRefill_ = 0;
};

}  // namespace emu
