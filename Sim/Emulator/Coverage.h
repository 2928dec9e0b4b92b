// Coverage of the flash image: which of its instructions ran and how often,
// which way each conditional branch went, written as an LCOV tracefile
// mapped through the DWARF line table. Counts add up over every run the
// tracer follows.
//
// Rules: a line counts the most any of its instructions ran; an
// instruction inside an IT block counts whenever its block runs, whether
// its condition held or not (IT conditions give no branch records). Each
// conditional branch (B<cond>, CBZ, CBNZ) gives two BRDA records: taken
// (the next block starts at its target) and fallen through (at the next
// instruction). A function counts the runs of the first instruction of each
// of its instances, inlined ones included.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "DebugInfo.h"
#include "ExecutionTracer.h"
#include "MemoryImage.h"

namespace emu {

class Coverage final : public ExecutionTracer {
 public:
  // `code` holds the image's flash; `source` gives the file the tracefile
  // names for a path of the DWARF, or empty to leave it out (none: every
  // file as the DWARF names it). Files that do not exist are left out.
  Coverage(const DebugInfo& debug, const MemoryImage& code,
           std::function<std::string(const std::string& path)> source = {});

  void beginRun(const soc::VirtualClock& clock) override;
  void onBoundary(std::uint64_t) override {}
  void onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t before, std::uint64_t after) override;
  void onExceptionEntry(int exception, std::uint64_t cycles) override;
  void onExceptionReturn(int exception, std::uint64_t cycles) override;

  void writeLcov(std::ostream& out, const std::string& testName = {}) const;

  // A conditional branch, decoded from its encoding.
  struct Branch {
    std::uint32_t target = 0;
    std::uint32_t next = 0;  // the instruction after it
  };
  static bool decodeBranch(std::uint16_t first, std::uint16_t second, std::uint32_t address, Branch& branch);

 private:
  struct BlockRecord {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint64_t runs = 0;
    bool branches = false;  // ends with a conditional branch
    std::uint32_t branchAt = 0;
    Branch branch;
  };
  struct BranchCounts {
    std::uint64_t taken = 0;
    std::uint64_t fallen = 0;
  };

  BlockRecord& record(std::uint32_t address, std::uint32_t size);
  std::unordered_map<std::uint32_t, std::uint64_t> instructionCounts() const;

  const DebugInfo& debug_;
  const MemoryImage& code_;
  std::function<std::string(const std::string&)> source_;
  std::unordered_map<std::uint64_t, BlockRecord> blocks_;
  std::unordered_map<std::uint32_t, BranchCounts> branches_;  // by the branch's address
  // The block before, per exception level: a branch resolves at the next
  // block of its own level.
  std::vector<const BlockRecord*> previous_{nullptr};
};

}  // namespace emu
