// Source lines of the flash image's code from its DWARF line table (libdw):
// "main.cpp:123" for an address, for a person looking at a stopped
// processor. An image without debugging information has none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace emu {

class SourceLines {
 public:
  explicit SourceLines(const std::string& elfPath);
  ~SourceLines();
  SourceLines(const SourceLines&) = delete;
  SourceLines& operator=(const SourceLines&) = delete;

  // "FILE:LINE" (the file's name without its folders), if the table has it.
  std::optional<std::string> at(std::uint32_t address) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace emu
