/*
 * Finds the compilation unit that covers a code address through libdw, then the line entry within
 * it, and formats file name and line number. The constructor opens the handles that lookups share;
 * a failed step gives an empty result.
 */
#include "SourceLines.h"

#include "DwarfFile.h"

#include <elfutils/libdw.h>
#include <libelf.h>

#include <vector>

namespace emu {

struct SourceLines::Handles : elf::DwarfFile {
  using elf::DwarfFile::DwarfFile;
};

SourceLines::SourceLines(const std::string& elfPath) : handles_(std::make_unique<Handles>(elfPath)) {}

SourceLines::~SourceLines() = default;

std::optional<std::string> SourceLines::at(std::uint32_t address) const {
  if (handles_->dwarf == nullptr) return std::nullopt;
  Dwarf_Die unit;
  if (dwarf_addrdie(handles_->dwarf, address, &unit) == nullptr) return std::nullopt;
  Dwarf_Line* line = dwarf_getsrc_die(&unit, address);
  int number = 0;
  if (line == nullptr || dwarf_lineno(line, &number) != 0) return std::nullopt;
  const char* file = dwarf_linesrc(line, nullptr, nullptr);
  if (file == nullptr) return std::nullopt;
  std::string name = file;
  // A path like src/app/main.cpp is cut to main.cpp; a name without a slash stays whole.
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name + ":" + std::to_string(number);
}

}  // namespace emu
