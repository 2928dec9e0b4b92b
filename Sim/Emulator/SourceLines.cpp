#include "SourceLines.h"

#include <elfutils/libdw.h>
#include <libelf.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace emu {

// The file is read into memory once: a mapping of it would fault when the
// file is cut short or rewritten later (a rebuild while the image runs).
struct SourceLines::Handles {
  std::vector<char> bytes;
  Elf* elf = nullptr;
  Dwarf* dwarf = nullptr;

  ~Handles() {
    if (dwarf != nullptr) dwarf_end(dwarf);
    if (elf != nullptr) elf_end(elf);
  }
};

SourceLines::SourceLines(const std::string& elfPath) : handles_(std::make_unique<Handles>()) {
  std::ifstream file(elfPath, std::ios::binary);
  if (!file) return;
  handles_->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (handles_->bytes.empty() || elf_version(EV_CURRENT) == EV_NONE) return;
  handles_->elf = elf_memory(handles_->bytes.data(), handles_->bytes.size());
  if (handles_->elf != nullptr) handles_->dwarf = dwarf_begin_elf(handles_->elf, DWARF_C_READ, nullptr);
}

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
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name + ":" + std::to_string(number);
}

}  // namespace emu
