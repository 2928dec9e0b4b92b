// What the image's DWARF says about its code (libdw): the line table, every
// function with code and each of its inlined instances, and the chain of
// inlined calls an address lies in ("main" > "runScreen" > "CalcScreen"),
// as perf --inline completes a stack. An image without debugging
// information has none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace emu {

class DebugInfo {
 public:
  // A row of the line table: the code from `address` to the next row's
  // address comes from `line` of files()[file]. A row that ends a sequence
  // starts no code.
  struct Row {
    std::uint32_t address = 0;
    std::uint32_t file = 0;
    int line = 0;
    bool endSequence = false;
  };
  // A function with code: its out-of-line body or one inlined instance.
  struct Instance {
    std::string name;
    std::uint32_t file = 0;  // where the function is declared (files())
    int line = 0;
    std::uint32_t entry = 0;  // the first instruction of the instance
    bool inlined = false;
  };

  explicit DebugInfo(const std::string& elfPath);
  ~DebugInfo();
  DebugInfo(const DebugInfo&) = delete;
  DebugInfo& operator=(const DebugInfo&) = delete;

  bool empty() const { return rows_.empty(); }
  const std::vector<std::string>& files() const { return files_; }
  // All rows of all units, each sequence in address order.
  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<Instance>& instances() const { return instances_; }
  // The functions at `address`, outermost first: the function whose body
  // holds it, then each inlined call down to the innermost. Empty where the
  // DWARF knows no function.
  std::vector<std::string> frames(std::uint32_t address) const;
  // True where the ELF's mapping symbols ($d) mark data in the code (a
  // literal pool), not instructions.
  bool dataAt(std::uint32_t address) const;

 private:
  struct Handles;
  std::uint32_t fileIndex(const std::string& path);
  void readMappingSymbols();
  std::unique_ptr<Handles> handles_;
  std::vector<std::string> files_;
  std::unordered_map<std::string, std::uint32_t> fileIndex_;
  std::vector<Row> rows_;
  std::vector<Instance> instances_;
  std::vector<std::pair<std::uint32_t, bool>> mapping_;  // sorted: from this address on, data?
};

}  // namespace emu
