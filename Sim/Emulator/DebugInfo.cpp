/*
 * Turns an ELF file's debugging information into tables that answer what code or data lies at an
 * address. The constructor reads the mapping symbols, then walks each DWARF unit twice: once for
 * its line rows, once for its functions and inlined instances. Both walks number their source
 * paths through fileIndex, so rows and instances share one file list. Data lookups use the sorted
 * mapping table, while frames goes back to libdw on each call and so needs the handles open for
 * the object's whole life.
 */
#include "DebugInfo.h"

#include "DwarfFile.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <libelf.h>

#include <gelf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace emu {
namespace {

// libdw follows an inlined instance's link to its abstract function, so the instance gets a name
// although its own entry carries none.
std::string dieName(Dwarf_Die* die) {
  const char* name = dwarf_diename(die);
  return name != nullptr ? name : std::string("?");
}

}  // namespace

struct DebugInfo::Handles : elf::DwarfFile {
  using elf::DwarfFile::DwarfFile;
};

DebugInfo::DebugInfo(const std::string& elfPath) : handles_(std::make_unique<Handles>(elfPath)) {
  // Read before the DWARF check, so dataAt also works for an image that has symbols but no
  // debugging information.
  readMappingSymbols();
  Dwarf* dwarf = handles_->dwarf;
  if (dwarf == nullptr) return;

  Dwarf_Off offset = 0;
  Dwarf_Off next = 0;
  std::size_t headerSize = 0;
  while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die unit;
    // The unit's own entry follows its header: with offset 0x100 and an 11-byte header it is at
    // 0x10b.
    if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr) {
      // Relative names are relative to the unit's compilation folder.
      Dwarf_Attribute attribute;
      const char* folder = dwarf_formstring(dwarf_attr(&unit, DW_AT_comp_dir, &attribute));
      const auto absolute = [folder](const char* name) {
        std::filesystem::path path(name);
        if (path.is_relative() && folder != nullptr) path = std::filesystem::path(folder) / path;
        // Purely textual, without touching the disk: "/src/a/../b.c" and "/src/b.c" become one
        // path and so one file index.
        return path.lexically_normal().string();
      };
      Dwarf_Lines* lines = nullptr;
      std::size_t count = 0;
      if (dwarf_getsrclines(&unit, &lines, &count) == 0) {
        for (std::size_t i = 0; i < count; ++i) {
          Dwarf_Line* line = dwarf_onesrcline(lines, i);
          Dwarf_Addr address = 0;
          int number = 0;
          bool end = false;
          const char* source = dwarf_linesrc(line, nullptr, nullptr);
          if (line == nullptr || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
              dwarf_lineendsequence(line, &end) != 0 || source == nullptr) {
            continue;
          }
          // Rows that end a sequence are kept too, because they bound the row before them.
          rows_.push_back(Row{static_cast<std::uint32_t>(address), fileIndex(absolute(source)), number, end});
        }
      }
      // Functions with code and their inlined instances, at any depth.
      std::vector<Dwarf_Die> pending{unit};
      // An explicit stack replaces recursion; each round takes one entry and goes through its
      // direct children.
      while (!pending.empty()) {
        Dwarf_Die die = pending.back();
        pending.pop_back();
        Dwarf_Die child;
        if (dwarf_child(&die, &child) != 0) continue;
        do {
          const int tag = dwarf_tag(&child);
          if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
            Dwarf_Addr entry = 0;
            // Declarations and abstract inline functions have no entry address and are passed
            // over, as is an entry at 0.
            if (dwarf_entrypc(&child, &entry) == 0 && entry != 0) {
              Instance instance;
              instance.name = dieName(&child);
              const char* declared = dwarf_decl_file(&child);
              // A function without a declared file still gets a valid index, one shared by all
              // such functions.
              instance.file = fileIndex(declared != nullptr ? absolute(declared) : "");
              dwarf_decl_line(&child, &instance.line);
              // Bit 0 is cleared to give the instruction's address: 0x08000101 becomes 0x08000100.
              instance.entry = static_cast<std::uint32_t>(entry) & ~1U;
              instance.inlined = tag == DW_TAG_inlined_subroutine;
              instances_.push_back(std::move(instance));
            }
          }
          if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
              tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type) {
            // Pushed as a copy, since the sibling step below overwrites child. Functions without
            // code are pushed as well, as they may contain entries that have some.
            pending.push_back(child);
          }
        } while (dwarf_siblingof(&child, &child) == 0);
      }
    }
    offset = next;
  }
}

// Defined here, where Handles is complete, because unique_ptr needs the full type to delete it.
DebugInfo::~DebugInfo() = default;

void DebugInfo::readMappingSymbols() {
  Elf* elf = handles_->elf;
  if (elf == nullptr) return;
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(elf, section)) != nullptr) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB || header.sh_entsize == 0)
      continue;
    Elf_Data* data = elf_getdata(section, nullptr);
    if (data == nullptr) continue;
    const std::size_t count = header.sh_size / header.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym symbol;
      if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      // Accepts "$d", "$t" and suffixed forms such as "$d.12", but not "$data".
      if (name == nullptr || name[0] != '$' || (name[1] != 'd' && name[1] != 't') ||
          (name[2] != '\0' && name[2] != '.')) {
        continue;
      }
      mapping_.emplace_back(static_cast<std::uint32_t>(symbol.st_value), name[1] == 'd');
    }
  }
  // Pairs sort by address, then false before true, so where both marks share an address the data
  // mark comes last and wins in dataAt.
  std::sort(mapping_.begin(), mapping_.end());
}

bool DebugInfo::dataAt(std::uint32_t address) const {
  // Searching with true steps past every mark at the address itself. With code at 0x100, data at
  // 0x140 and code at 0x150, address 0x144 finds 0x150, and the mark before it says data.
  auto after = std::upper_bound(mapping_.begin(), mapping_.end(), std::make_pair(address, true));
  if (after == mapping_.begin()) return false;
  return std::prev(after)->second;
}

std::uint32_t DebugInfo::fileIndex(const std::string& path) {
  // The current size is the number a new path would get; emplace leaves a known path's number
  // alone. files_ only grows, so numbers already handed out stay valid.
  const auto [at, added] = fileIndex_.emplace(path, static_cast<std::uint32_t>(files_.size()));
  if (added) files_.push_back(path);
  return at->second;
}

std::vector<std::string> DebugInfo::frames(std::uint32_t address) const {
  std::vector<std::string> names;
  if (handles_->dwarf == nullptr) return names;
  Dwarf_Die unit;
  if (dwarf_addrdie(handles_->dwarf, address, &unit) == nullptr) return names;
  // Down from the unit through the scopes that hold the address (libdw's
  // dwarf_getscopes finds none in units GCC's link-time optimiser writes).
  Dwarf_Die scope = unit;
  for (;;) {
    Dwarf_Die child;
    if (dwarf_child(&scope, &child) != 0) break;
    bool deeper = false;
    do {
      const int tag = dwarf_tag(&child);
      // Namespaces and types pass without an address test, since they carry no code range of their
      // own and must be searched for a member that does.
      if ((tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
           tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type) &&
          (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
           dwarf_haspc(&child, address) > 0)) {
        if (tag == DW_TAG_subprogram && dwarf_haspc(&child, address) > 0) {
          names.clear();  // a function's body: its frames start here
          names.push_back(dieName(&child));
        } else if (tag == DW_TAG_inlined_subroutine) {
          // A function inlined into its own out-of-line copy (a clone GCC
          // split off) is one frame.
          std::string name = dieName(&child);
          if (names.empty() || names.back() != name) names.push_back(std::move(name));
        }
        if (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type) {
          // Types and namespaces hold code only through their member functions.
          Dwarf_Die member;
          // In a do-while, continue jumps to the condition, so the search moves on to the next
          // sibling.
          if (dwarf_child(&child, &member) != 0) continue;
          bool found = false;
          do {
            if (dwarf_tag(&member) == DW_TAG_subprogram && dwarf_haspc(&member, address) > 0) {
              names.clear();
              names.push_back(dieName(&member));
              // The descent resumes inside the member function, where its inlined calls are found.
              scope = member;
              found = true;
              break;
            }
          } while (dwarf_siblingof(&member, &member) == 0);
          if (!found) continue;
        } else {
          // A lexical block is entered without adding a name, so calls inlined within it still
          // follow their function.
          scope = child;
        }
        deeper = true;
        break;
      }
    } while (dwarf_siblingof(&child, &child) == 0);
    if (!deeper) break;
  }
  return names;
}

}  // namespace emu
