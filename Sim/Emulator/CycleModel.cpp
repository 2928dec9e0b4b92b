/*
 * Prices each block the processor runs in two parts. What follows from the encodings alone is
 * worked out by the decoder and, for flash code, kept; what depends on the run (refill, fetch
 * stalls, literal stalls) is added each time the block comes round. That second part lives in
 * shared state: where the last block ended, the refill it left, the line last read and the two
 * line caches. Blocks and exceptions must therefore be reported in the order they run, since each
 * call changes the price of the next.
 */
#include "CycleModel.h"

#include "StateArchive.h"

#include <algorithm>

#include "Soc/MemoryMap.h"
#include "f411_flash.h"
#include "stm32f411xe.h"

namespace emu {
namespace {

constexpr std::uint32_t kFlashLines = soc::kFlash.size / CycleModel::kLineBytes;

// The bus behind a peripheral address (the device header's memory map).
constexpr soc::Region kApb1{APB1PERIPH_BASE, APB1PERIPH_SIZE};
constexpr soc::Region kApb2{APB2PERIPH_BASE, APB2PERIPH_SIZE};

bool inFlash(std::uint32_t address) {
  return soc::kFlash.contains(address) || soc::kFlashAlias.contains(address);
}

std::uint32_t flashLine(std::uint32_t address) {
  return (address & (soc::kFlash.size - 1)) / CycleModel::kLineBytes;
}

// The top five bits 11101, 11110 and 11111 announce a second halfword: 0xF000 gives 0x1E and is
// wide, 0xE7FE gives 0x1C and is a narrow branch.
bool isWide(std::uint16_t first) {
  return (first >> 11) >= 0x1DU;
}

// One instruction's timing class.
struct Timing {
  std::uint32_t cycles = 1;
  bool memory = false;  // a single load or store: pipelines after another
  enum Branch : std::uint8_t { None, Direct, Indirect, Conditional } branch = None;
  bool literal = false;
  std::uint32_t literalAddress = 0;
};

std::uint32_t popcount(std::uint32_t value) {
  return static_cast<std::uint32_t>(__builtin_popcount(value));
}

// An encoding that no case matches keeps the defaults: one cycle, no memory access, no branch.
Timing narrow(std::uint16_t hw, std::uint32_t pc) {
  Timing t;
  const bool branchExchange = (hw & 0xFF00U) == 0x4700U;  // BX, BLX (register)
  // The destination register is split over bit 7 and bits 2-0, all set for the PC. The last test
  // leaves out CMP, which writes no register.
  const bool toPc = (hw & 0xFC00U) == 0x4400U && (hw & 0x0087U) == 0x0087U && (hw & 0x0300U) != 0x0100U;
  // Condition values 111x are not branches here but UDF and SVC, so they stay at one cycle.
  const bool conditional = ((hw & 0xF000U) == 0xD000U && (hw & 0x0E00U) != 0x0E00U)  // B<cond>
                           || (hw & 0xF500U) == 0xB100U;                             // CBZ, CBNZ
  if (branchExchange || toPc) {  // toPc: ADD or MOV with the PC as destination
    t.branch = Timing::Indirect;
  } else if ((hw & 0xF800U) == 0x4800U) {  // LDR (literal)
    t.cycles = 2;
    t.memory = true;
    t.literal = true;
    // The base is the PC plus 4, rounded down to a word: at 0x08000102 with an immediate of 3 it
    // is 0x08000104, and the literal is at 0x08000110.
    t.literalAddress = ((pc + 4) & ~3U) + 4U * (hw & 0xFFU);
  } else if ((hw & 0xF000U) == 0x5000U || (hw & 0xE000U) == 0x6000U || (hw & 0xF000U) == 0x8000U ||
             (hw & 0xF000U) == 0x9000U) {
    t.cycles = 2;  // loads and stores, register, immediate and SP-relative
    t.memory = true;
  } else if ((hw & 0xFE00U) == 0xB400U) {  // PUSH
    // Bit 8 stands for LR, so PUSH {r4, r5, lr} costs 1 + 3 = 4. The memory flag stays off: a load
    // right after it pays its full two cycles.
    t.cycles = 1 + popcount(hw & 0x1FFU);
  } else if ((hw & 0xFE00U) == 0xBC00U) {  // POP
    t.cycles = 1 + popcount(hw & 0x1FFU);
    if ((hw & 0x100U) != 0) t.branch = Timing::Indirect;
  } else if ((hw & 0xF000U) == 0xC000U) {  // STM, LDM
    t.cycles = 1 + popcount(hw & 0xFFU);
  } else if (conditional) {
    t.branch = Timing::Conditional;
  } else if ((hw & 0xF800U) == 0xE000U) {  // B
    t.branch = Timing::Direct;
  }
  return t;
}

Timing wide(std::uint16_t hw1, std::uint16_t hw2, std::uint32_t pc) {
  Timing t;
  const bool load = (hw1 & 0x0010U) != 0;
  if ((hw1 & 0xFE40U) == 0xE800U) {  // LDM, STM, PUSH, POP
    t.cycles = 1 + popcount(hw2 & 0xDFFFU);
    if (load && (hw2 & 0x8000U) != 0) t.branch = Timing::Indirect;
  } else if ((hw1 & 0xFFF0U) == 0xE8D0U && (hw2 & 0xFFE0U) == 0xF000U) {  // TBB, TBH
    // Must be tested before the next case, whose mask matches these too: 0xE8D0 & 0xFE40 is
    // 0xE840.
    t.cycles = 2;
    t.branch = Timing::Indirect;
  } else if ((hw1 & 0xFE40U) == 0xE840U) {  // LDRD, STRD, exclusives
    // LDRD and STRD have the index or the write-back bit set; the exclusives have neither.
    t.cycles = (hw1 & 0x0100U) != 0 || (hw1 & 0x0020U) != 0 ? 3 : 2;
  } else if ((hw1 & 0xFE00U) == 0xEC00U && (hw2 & 0x0E00U) == 0x0A00U) {  // FP loads and stores
    if ((hw1 & 0xFFE0U) == 0xEC40U) {
      // VMOV between two core registers and the FPU: 1 cycle
    } else if ((hw1 & 0xFF20U) == 0xED00U) {  // VLDR, VSTR
      t.cycles = 2;
      t.memory = true;
      if (load && (hw1 & 0x000FU) == 0xFU) {
        t.literal = true;
        const std::uint32_t base = (pc + 4) & ~3U;
        const std::uint32_t offset = 4U * (hw2 & 0xFFU);
        t.literalAddress = (hw1 & 0x0080U) != 0 ? base + offset : base - offset;
      }
    } else {
      t.cycles = 1 + (hw2 & 0xFFU);  // VLDM, VSTM, VPUSH, VPOP: one per word
    }
  } else if ((hw1 & 0xFF00U) == 0xEE00U) {  // FP data processing
    // The mask drops bit 2, which belongs to the destination register's number and not to the
    // operation.
    const std::uint32_t opc1 = (hw1 >> 4) & 0xBU;
    if ((hw2 & 0x0E10U) == 0x0A00U) {
      const bool divide = opc1 == 0x8U;                                                      // VDIV
      const bool root = opc1 == 0xBU && (hw1 & 0xFU) == 0x1U && (hw2 & 0x00C0U) == 0x00C0U;  // VSQRT
      if (divide || root) {
        t.cycles = 14;
      } else if (opc1 == 0x0U || opc1 == 0x1U || opc1 == 0xAU) {
        t.cycles = 3;  // VMLA, VMLS, VNMLA, VNMLS, VFMA, VFMS
      }
    }
  } else if ((hw1 & 0xF800U) == 0xF000U && (hw2 & 0x8000U) != 0) {  // branches, control
    if ((hw2 & 0x5000U) == 0x5000U || (hw2 & 0x5000U) == 0x1000U) {
      t.branch = Timing::Direct;  // BL, B.W
    } else if ((hw2 & 0x5000U) == 0x0000U && ((hw1 >> 6) & 0xEU) != 0xEU) {
      // Condition values 111x encode barriers, hints and system register moves, which are left at
      // one cycle.
      t.branch = Timing::Conditional;  // B<cond>.W
    }
  } else if ((hw1 & 0xFE00U) == 0xF800U) {  // single loads and stores
    t.cycles = 2;
    t.memory = true;
    // The word-size test matters: preload hints also have 15 in the register field, but with other
    // sizes, and do not branch.
    const bool toPc = load && (hw2 >> 12) == 0xFU && (hw1 & 0x0060U) == 0x0040U;  // LDR PC
    if (load && (hw1 & 0x000FU) == 0xFU) {
      t.literal = true;
      const std::uint32_t base = (pc + 4) & ~3U;
      const std::uint32_t offset = hw2 & 0xFFFU;
      t.literalAddress = (hw1 & 0x0080U) != 0 ? base + offset : base - offset;
    }
    if (toPc) {
      // A load into the PC neither gets the pipelining discount nor gives it to a following
      // access.
      t.memory = false;
      t.branch = Timing::Indirect;
    }
  } else if ((hw1 & 0xFFF0U) == 0xFB00U) {  // MUL, MLA, MLS
    // A field of 15 in place of the accumulator register means a plain MUL.
    t.cycles = (hw2 & 0xF000U) == 0xF000U ? 1 : 2;
  } else if ((hw1 & 0xFFD0U) == 0xFB90U && (hw2 & 0x00F0U) == 0x00F0U) {  // SDIV, UDIV
    t.cycles = 12;
  }
  return t;
}

}  // namespace

// The list is circular through the head entry, so linking and unlinking need no special case for
// an empty list or its ends.
CycleModel::LineCache::LineCache(std::size_t capacity, std::size_t lines)
    : capacity_(capacity), head_(static_cast<std::uint32_t>(lines)), links_(lines + 1) {
  links_[head_] = Link{head_, head_};
}

// The line must not be held already. When full, the evicted entry is reset to absent, which is how
// a later use sees a miss, and the count stays at the capacity.
void CycleModel::LineCache::bringIn(std::uint32_t line) {
  if (held_ < capacity_) {
    ++held_;
  } else {
    const std::uint32_t oldest = links_[head_].prev;
    links_[links_[oldest].prev].next = head_;
    links_[head_].prev = links_[oldest].prev;
    links_[oldest] = Link{};
  }
  linkFirst(line);
}

void CycleModel::LineCache::clear() {
  for (std::uint32_t line = links_[head_].next; line != head_;) {
    // Read before the entry is reset, which wipes its link. Only held lines are walked, not the
    // whole table.
    const std::uint32_t next = links_[line].next;
    links_[line] = Link{};
    line = next;
  }
  links_[head_] = Link{head_, head_};
  held_ = 0;
}

void CycleModel::LineCache::archive(state::Archive& archive) {
  std::vector<std::uint32_t> held;
  if (!archive.loading()) {
    for (std::uint32_t line = links_[head_].prev; line != head_; line = links_[line].prev)
      held.push_back(line);
  }
  archive(held);
  if (!archive.loading()) return;
  clear();
  // Each use puts its line in front, so replaying from the least recent rebuilds the order: A, B,
  // C leaves C most recent and A next to go.
  for (const std::uint32_t line : held) use(line);
}

void CycleModel::archive(state::Archive& archive) {
  archive(latency_, prefetch_, instructionCacheOn_, dataCacheOn_, apb1Cycles_, apb2Cycles_, instructionCache_,
          dataCache_, bufferLine_, previousEnd_, previousRefill_);
}

CycleModel::CycleModel(const MemoryImage& memory)
    : memory_(memory),
      blockAt_(soc::kFlash.size / 2, 0),
      instructionCache_(kInstructionCacheLines, kFlashLines),
      dataCache_(kDataCacheLines, kFlashLines) {}

// The enable bits are taken first, so one write that disables a cache and asks for its reset does
// empty it. Disabling alone keeps the lines for when it is enabled again.
void CycleModel::setFlashAccess(std::uint32_t acr) {
  latency_ = acr & FLASH_ACR::LATENCY_Msk;
  prefetch_ = (acr & FLASH_ACR::PRFTEN) != 0;
  instructionCacheOn_ = (acr & FLASH_ACR::ICEN) != 0;
  dataCacheOn_ = (acr & FLASH_ACR::DCEN) != 0;
  // A cache is reset (emptied) only while it is disabled (RM0383 3.8.1).
  if ((acr & FLASH_ACR::ICRST) != 0 && !instructionCacheOn_) instructionCache_.clear();
  if ((acr & FLASH_ACR::DCRST) != 0 && !dataCacheOn_) dataCache_.clear();
}

void CycleModel::setBusClocks(std::uint32_t hclk, std::uint32_t pclk1, std::uint32_t pclk2) {
  auto bridge = [hclk](std::uint32_t pclk) {
    // With HCLK at 100 MHz and PCLK at 50 MHz the ratio is 2 and an access costs 5 cycles; at
    // equal clocks it costs 3. A clock of zero counts as ratio 1.
    const std::uint32_t ratio = pclk == 0 ? 1 : std::max<std::uint32_t>(1, hclk / pclk);
    return 1 + 2 * ratio;
  };
  apb1Cycles_ = bridge(pclk1);
  apb2Cycles_ = bridge(pclk2);
}

std::uint32_t CycleModel::peripheralAccess(std::uint32_t address) const {
  if (kApb1.contains(address)) return apb1Cycles_;
  if (kApb2.contains(address)) return apb2Cycles_;
  if (soc::kPeripherals.contains(address)) return 1;  // AHB1
  return 0;                                           // the core's own registers: no bus wait
}

// Uses no run state, so a result stays valid until the code changes. The size must not be zero.
// Literal lines are recorded by index, not by pointer, because the vector may move as it grows.
CycleModel::Decoded CycleModel::decode(std::uint32_t address, std::uint32_t size,
                                       std::vector<std::uint32_t>& literals) const {
  Decoded d;
  d.size = size;
  d.firstLine = flashLine(address);
  d.lastLine = flashLine(address + size - 1);
  d.literalsBegin = static_cast<std::uint32_t>(literals.size());
  bool previousMemory = false;
  const std::uint32_t end = address + size;
  for (std::uint32_t pc = address; pc < end;) {
    const auto first = memory_.read16(pc);
    // An unreadable halfword ends the count early: the block keeps what was added so far and no
    // exit refill.
    if (!first) break;
    Timing t;
    const bool wideInstruction = isWide(*first);
    if (wideInstruction) {
      const auto second = memory_.read16(pc + 2);
      if (!second) break;
      t = wide(*first, *second, pc);
    } else {
      t = narrow(*first, pc);
    }
    // Only the first instruction can be the target of the branch that led here.
    if (pc == address) d.misalignedWide = wideInstruction && (address & 2U) != 0 ? 1 : 0;
    // A load or store right after another pipelines: one cycle less.
    if (t.memory && previousMemory) t.cycles -= 1;
    previousMemory = t.memory;
    d.cycles += t.cycles;
    ++d.instructions;
    if (t.literal && inFlash(t.literalAddress)) {
      literals.push_back(flashLine(t.literalAddress));
      ++d.literalCount;
    }
    pc += wideInstruction ? 4 : 2;
    // Recorded for conditional branches too; whether it is charged is known only when the next
    // block's address is seen.
    if (pc >= end) {
      // A taken branch at its end costs a refill: 2 for an indirect one.
      d.exitRefill = t.branch == Timing::Indirect ? 2 : t.branch == Timing::None ? 0 : 1;
    }
  }
  return d;
}

// Reached when the slot is empty or holds another size. If a block of 8 bytes at flash offset
// 0x100 took slot 0x80, one of 4 bytes there goes to the map. The reference returned lasts only
// until the next block is decoded, as the vector may then move.
const CycleModel::Decoded& CycleModel::decodedOnce(std::uint32_t address, std::uint32_t size) {
  std::uint32_t& slot = blockAt_[(address & (soc::kFlash.size - 1)) / 2];
  if (slot == 0) {
    blocks_.push_back(decode(address, size, literalLines_));
    slot = static_cast<std::uint32_t>(blocks_.size());
    return blocks_.back();
  }
  const std::uint64_t key = (std::uint64_t{address} << 32) | size;
  auto found = otherBlocks_.find(key);
  if (found == otherBlocks_.end()) {
    blocks_.push_back(decode(address, size, literalLines_));
    found = otherBlocks_.emplace(key, blocks_.size() - 1).first;
  }
  return blocks_[found->second];
}

inline std::uint32_t CycleModel::fetchStalls(const Decoded& block, bool sequential) {
  // Straight-line code finds the next line already read by the prefetch
  // buffer; a jump waits for the flash unless the cache holds the line. The
  // line being read needs no fetch.
  std::uint32_t line = block.firstLine;
  std::uint32_t stalls = 0;
  if (line != bufferLine_) {
    // The lookup comes first because a miss also fills the cache, even when the prefetch buffer
    // then hides the wait.
    const bool cached = instructionCacheOn_ && instructionCache_.use(line);
    if (!cached && !(sequential && prefetch_ && line == bufferLine_ + 1)) stalls += latency_;
  }
  // The block's further lines follow on from the one before; behind the
  // prefetch buffer they cost nothing, but the cache still sees them.
  if (block.lastLine != line) {
    if (prefetch_) {
      if (instructionCacheOn_) {
        for (++line; line <= block.lastLine; ++line) instructionCache_.use(line);
      }
    } else {
      for (++line; line <= block.lastLine; ++line) {
        if (!(instructionCacheOn_ && instructionCache_.use(line))) stalls += latency_;
      }
    }
  }
  bufferLine_ = block.lastLine;
  return stalls;
}

// Also prices the vector reads of exceptions, which thus share the data cache with literals.
inline std::uint32_t CycleModel::literalStall(std::uint32_t line) {
  if (dataCacheOn_ && dataCache_.use(line)) return 0;
  return latency_;
}

inline std::uint32_t CycleModel::literalStalls(const Decoded& block) {
  std::uint32_t stalls = 0;
  const std::uint32_t* literal = literalLines_.data() + block.literalsBegin;
  for (std::uint32_t i = 0; i < block.literalCount; ++i) stalls += literalStall(literal[i]);
  return stalls;
}

CycleModel::Cost CycleModel::block(std::uint32_t address, std::uint32_t size) {
  if (!inFlash(address)) return outsideFlash(address, size);
  const Decoded& d = decoded(address, size);
  std::uint32_t cycles = d.cycles;
  // If a conditional branch ended the last block at 0x08000110, a block starting there pays no
  // refill. One at 0x08000202 pays 1, or 2 if its first instruction is wide.
  const bool sequential = address == previousEnd_;
  // The branch that ended the previous block was taken: refill.
  if (!sequential && previousRefill_ != 0) cycles += previousRefill_ + d.misalignedWide;
  // At zero latency the caches and the buffered line are not touched and keep their earlier
  // contents.
  if (latency_ != 0) cycles += fetchStalls(d, sequential) + literalStalls(d);
  previousEnd_ = address + size;
  previousRefill_ = d.exitRefill;
  return Cost{d.instructions, cycles};
}

CycleModel::Cost CycleModel::outsideFlash(std::uint32_t address, std::uint32_t size) {
  // Code in SRAM may change: decoded each time; it waits for no flash.
  freshLiterals_.clear();
  fresh_ = decode(address, size, freshLiterals_);
  std::uint32_t cycles = fresh_.cycles;
  if (address != previousEnd_ && previousRefill_ != 0) cycles += previousRefill_ + fresh_.misalignedWide;
  // The flow is recorded as for flash code, so a branch between SRAM and flash pays its refill in
  // either direction.
  previousEnd_ = address + size;
  previousRefill_ = fresh_.exitRefill;
  return Cost{fresh_.instructions, cycles};
}

// All four go together: the slots and the map hold indexes into the blocks, and the blocks hold
// indexes into the literal lines. Caches and flow are left alone.
void CycleModel::codeChanged() {
  blocks_.clear();
  std::fill(blockAt_.begin(), blockAt_.end(), 0U);
  otherBlocks_.clear();
  literalLines_.clear();
}

// With an FP frame, latency 3 and the vector's line not cached, this is 12 + 18 + 3 = 33 cycles.
// The handler's own fetch is charged with its first block.
std::uint32_t CycleModel::exceptionEntry(bool fpFrame, std::uint32_t vectorAddress) {
  breakFlow();
  std::uint32_t cycles = kEntryCycles + (fpFrame ? kFpFrameCycles : 0);
  if (inFlash(vectorAddress) && latency_ != 0) cycles += literalStall(flashLine(vectorAddress));
  return cycles;
}

std::uint32_t CycleModel::exceptionReturn(bool fpFrame) {
  breakFlow();
  return kReturnCycles + (fpFrame ? kFpFrameCycles : 0);
}

// No frame is moved, so no FP cost applies, but the new vector is still read: 6 cycles plus a
// possible wait.
std::uint32_t CycleModel::tailChain(std::uint32_t vectorAddress) {
  breakFlow();
  std::uint32_t cycles = kTailChainCycles;
  if (inFlash(vectorAddress) && latency_ != 0) cycles += literalStall(flashLine(vectorAddress));
  return cycles;
}

}  // namespace emu
