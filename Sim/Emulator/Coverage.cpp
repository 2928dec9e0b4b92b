/*
 * Counts how often blocks of Thumb code run and which way their conditional branches go, and
 * writes the result as an lcov report. During a run, onBlock counts each block and settles the
 * branch that ended the block before it, using a stack with one entry per exception level.
 * Afterwards writeLcov spreads the block counts over instructions and maps these to source lines,
 * branches and functions through the debugging information. beginRun resets only the stack, so
 * counts add up over several runs.
 */
#include "Coverage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ThumbCode.h"

namespace emu {
namespace {

// Flipping the sign bit and subtracting it again extends the sign: 0x1FC with 9 bits becomes 0xFC,
// then 0xFC - 0x100 = -4.
std::int32_t signExtend(std::uint32_t value, unsigned bits) {
  const std::uint32_t sign = 1U << (bits - 1);
  return static_cast<std::int32_t>((value ^ sign) - sign);
}

}  // namespace

Coverage::Coverage(const DebugInfo& debug, const MemoryImage& code,
                   std::function<std::string(const std::string&)> source)
    : debug_(debug), code_(code), source_(std::move(source)) {}

// Recognises conditional branches only and returns false for everything else, unconditional
// branches included. The target is set only when the result is true, while next is set either way.
bool Coverage::decodeBranch(std::uint16_t first, std::uint16_t second, std::uint32_t address,
                            Branch& branch) {
  if (thumb::length(first) == 2) {
    branch.next = address + 2;
    // Conditions 0xE and 0xF are not branches in this encoding. Offsets count from the address
    // plus 4, so 0xD0FE at 0x100 has offset -4 and branches to itself.
    if ((first & 0xF000U) == 0xD000U && ((first >> 8) & 0xFU) < 0xEU) {  // B<cond> T1
      branch.target = address + 4 + static_cast<std::uint32_t>(signExtend((first & 0xFFU) << 1, 9));
      return true;
    }
    // These two have no sign bit: they jump forward only, by 0 to 126 bytes from the address plus
    // 4.
    if ((first & 0xF500U) == 0xB100U) {  // CBZ, CBNZ
      branch.target = address + 4 + ((((first >> 9) & 1U) << 6) | (((first >> 3) & 0x1FU) << 1));
      return true;
    }
    return false;
  }
  branch.next = address + 4;
  // Condition values 0xE and 0xF in this pattern belong to other instructions and are excluded.
  if ((first & 0xF800U) == 0xF000U && (second & 0xD000U) == 0x8000U && ((first >> 6) & 0xFU) < 0xEU) {
    // B<cond> T3: S:J2:J1:imm6:imm11:0
    const std::uint32_t imm = ((first >> 10) & 1U) << 20 | ((second >> 11) & 1U) << 19 |
                              ((second >> 13) & 1U) << 18 | (first & 0x3FU) << 12 | (second & 0x7FFU) << 1;
    branch.target = address + 4 + static_cast<std::uint32_t>(signExtend(imm, 21));
    return true;
  }
  return false;
}

void Coverage::beginRun(const soc::VirtualClock&) {
  // The single null entry stands for ordinary code with no block before it, so the first block of
  // a run settles no branch of an earlier run.
  previous_.assign(1, nullptr);
}

Coverage::BlockRecord& Coverage::record(std::uint32_t address, std::uint32_t size) {
  // Address and size together form the key, so blocks that start alike but end differently keep
  // separate counts: 0x100 with size 6 gives 0x10000000006.
  const std::uint64_t key = (static_cast<std::uint64_t>(address) << 32) | size;
  auto found = blocks_.find(key);
  if (found != blocks_.end()) return found->second;
  BlockRecord block;
  block.address = address;
  block.size = size;
  const std::uint32_t last = thumb::lastInstruction(code_, address, size);
  const auto first = code_.read16(last);
  // The second half may lie outside the code. Zero then serves in its place: a 2-byte instruction
  // ignores it, and a 4-byte one does not match as a branch.
  const auto second = code_.read16(last + 2);
  if (first && decodeBranch(*first, second.value_or(0), last, block.branch)) {
    block.branches = true;
    block.branchAt = last;
  }
  return blocks_.emplace(key, block).first->second;
}

void Coverage::onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t, std::uint64_t) {
  BlockRecord& block = record(address, size);
  ++block.runs;
  // A reference to the top of the stack, so the assignment at the end replaces the entry itself.
  // The stack points into blocks_, whose records must therefore stay in place when others are
  // added.
  const BlockRecord*& previous = previous_.back();
  // The outcome shows only in where the next block starts. An address that is neither the target
  // nor the next instruction counts for neither way.
  if (previous != nullptr && previous->branches) {
    BranchCounts& counts = branches_[previous->branchAt];
    if (address == previous->branch.target) {
      ++counts.taken;
    } else if (address == previous->branch.next) {
      ++counts.fallen;
    }
  }
  previous = &block;
}

void Coverage::onExceptionEntry(int, std::uint64_t) {
  // The handler's first block must not count as an outcome of the interrupted branch. The entry
  // beneath waits, and the branch is settled by the first block after the return.
  previous_.push_back(nullptr);
}

void Coverage::onExceptionReturn(int, std::uint64_t) {
  // The bottom entry stays even after an unmatched return, because onBlock needs a top to read.
  if (previous_.size() > 1) previous_.pop_back();
}

std::unordered_map<std::uint32_t, std::uint64_t> Coverage::instructionCounts() const {
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  for (const auto& [key, block] : blocks_) {
    std::uint32_t at = block.address;
    while (at < block.address + block.size) {
      const auto half = code_.read16(at);
      if (!half) break;
      // Overlapping blocks add up: with 3 runs of a block at 0x100 and 2 of one at 0x102 inside
      // it, the instruction at 0x102 has 5.
      counts[at] += block.runs;
      at += thumb::length(*half);
    }
  }
  return counts;
}

void Coverage::writeLcov(std::ostream& out, const std::string& testName) const {
  const auto counts = instructionCounts();
  const auto countAt = [&counts](std::uint32_t address) -> std::uint64_t {
    const auto found = counts.find(address);
    return found == counts.end() ? 0 : found->second;
  };
  struct BranchLine {
    std::uint32_t address;
    bool ran;
    BranchCounts counts;
  };
  struct FileRecord {
    std::map<int, std::uint64_t> lines;
    std::map<int, std::vector<BranchLine>> branches;
    std::map<std::string, std::pair<int, std::uint64_t>> functions;  // name: line, runs
  };
  std::map<std::string, FileRecord> files;
  std::vector<std::string> sources(debug_.files().size());
  std::vector<bool> kept(debug_.files().size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string& path = debug_.files()[i];
    // Without a mapping function the path from the debugging information is used as it is. Files
    // that do not exist here are left out of the report.
    sources[i] = path.empty() ? path : source_ ? source_(path) : path;
    std::error_code error;
    // The overload with an error code returns false on failure instead of throwing.
    kept[i] = !sources[i].empty() && std::filesystem::is_regular_file(sources[i], error);
  }

  // Lines: the instructions from each row of the line table to the next.
  const auto& rows = debug_.rows();
  std::set<std::uint32_t> seen;  // instructions already given a line
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const DebugInfo::Row& row = rows[i];
    if (row.endSequence || row.line <= 0 || !kept[row.file]) continue;
    const std::uint32_t end = rows[i + 1].address;
    std::uint32_t at = row.address & ~1U;
    while (at < end) {
      const auto half = code_.read16(at);
      if (!half) break;
      const unsigned length = thumb::length(*half);
      // Data among the code, such as constants, must not be decoded as instructions; it is passed
      // in steps of 2 bytes.
      if (debug_.dataAt(at)) {
        at += 2;
        continue;
      }
      // The first row to reach an instruction owns it. Otherwise a branch covered by two rows
      // would be reported twice.
      if (!seen.insert(at).second) {
        at += length;
        continue;
      }
      FileRecord& file = files[sources[row.file]];
      const std::uint64_t runs = countAt(at);
      std::uint64_t& line = file.lines[row.line];
      // The line takes its busiest instruction, not the sum: instructions with 5, 5 and 2 runs
      // give 5.
      line = std::max(line, runs);
      Branch branch;
      if (decodeBranch(*half, code_.read16(at + 2).value_or(0), at, branch)) {
        const auto found = branches_.find(at);
        file.branches[row.line].push_back(
            BranchLine{at, runs != 0, found == branches_.end() ? BranchCounts{} : found->second});
      }
      at += length;
    }
  }
  // Functions: each instance counts the runs of its first instruction.
  for (const DebugInfo::Instance& instance : debug_.instances()) {
    if (!kept[instance.file] || instance.line <= 0) continue;
    FileRecord& file = files[sources[instance.file]];
    // Instances with the same name share one entry: the first sets the line, and the runs of all
    // are added.
    auto [entry, added] = file.functions.emplace(instance.name, std::make_pair(instance.line, 0));
    entry->second.second += countAt(instance.entry);
  }

  for (const auto& [path, file] : files) {
    out << "TN:" << testName << "\nSF:" << path << "\n";
    std::size_t hitFunctions = 0;
    for (const auto& [name, function] : file.functions) out << "FN:" << function.first << "," << name << "\n";
    for (const auto& [name, function] : file.functions) {
      out << "FNDA:" << function.second << "," << name << "\n";
      if (function.second != 0) ++hitFunctions;
    }
    out << "FNF:" << file.functions.size() << "\nFNH:" << hitFunctions << "\n";
    std::size_t branchCount = 0;
    std::size_t branchHit = 0;
    for (const auto& [line, list] : file.branches) {
      for (std::size_t block = 0; block < list.size(); ++block) {
        // The position in the line's list serves as the block number, which keeps several branches
        // on one line apart.
        const BranchLine& branch = list[block];
        const std::uint64_t outcomes[2] = {branch.counts.taken, branch.counts.fallen};
        for (int way = 0; way < 2; ++way) {
          out << "BRDA:" << line << "," << block << "," << way << ",";
          // A dash means the branch was never reached, while 0 means it ran but never went this
          // way. Taken 3 times and never fallen through gives 3 and 0, adding two outcomes found
          // and one hit.
          if (branch.ran) {
            out << outcomes[way];
          } else {
            out << "-";
          }
          out << "\n";
          ++branchCount;
          if (branch.ran && outcomes[way] != 0) ++branchHit;
        }
      }
    }
    out << "BRF:" << branchCount << "\nBRH:" << branchHit << "\n";
    std::size_t hitLines = 0;
    // The map is ordered by line number, and lines with code that never ran are listed with 0, so
    // they count as found but not as hit.
    for (const auto& [line, runs] : file.lines) {
      out << "DA:" << line << "," << runs << "\n";
      if (runs != 0) ++hitLines;
    }
    out << "LF:" << file.lines.size() << "\nLH:" << hitLines << "\nend_of_record\n";
  }
}

}  // namespace emu
