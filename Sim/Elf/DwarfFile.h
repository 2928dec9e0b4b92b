// An ELF file and its DWARF debugging information through libdw, read into
// memory once: a mapping of the file would fault when it is cut short or
// rewritten later (a rebuild while the image runs). Handles that stay null
// mean the file, or its debugging information, could not be read.
#pragma once

#include <elfutils/libdw.h>
#include <libelf.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace elf {

struct DwarfFile {
  explicit DwarfFile(const std::string& elfPath) {
    std::ifstream file(elfPath, std::ios::binary);
    if (!file) return;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.empty() || elf_version(EV_CURRENT) == EV_NONE) return;
    elf = elf_memory(bytes.data(), bytes.size());
    if (elf != nullptr) dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr);
  }
  DwarfFile(const DwarfFile&) = delete;
  DwarfFile& operator=(const DwarfFile&) = delete;
  ~DwarfFile() {
    if (dwarf != nullptr) dwarf_end(dwarf);
    if (elf != nullptr) elf_end(elf);
  }

  std::vector<char> bytes;
  Elf* elf = nullptr;
  Dwarf* dwarf = nullptr;
};

}  // namespace elf
