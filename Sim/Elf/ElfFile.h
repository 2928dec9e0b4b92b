// Read-only view of an ELF file through libelf, for everyone who reads one:
// the emulator's loader (the flash image's header, program headers and
// segment contents, checked there), the native core (the host firmware
// module's function names) and the tests (the image's sections, symbols and
// bytes). Each part is read when asked for; a file that is damaged in one
// part can still be read in the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace elf {

// The file cannot be read (there); the message says why, without the path.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ElfFile {
 public:
  struct Identity {
    unsigned char fileClass = 0;  // ELFCLASS32, ELFCLASS64
    unsigned char byteOrder = 0;  // ELFDATA2LSB, ELFDATA2MSB
  };
  struct Header {
    std::uint16_t type = 0;     // ET_*
    std::uint16_t machine = 0;  // EM_*
    std::uint64_t entry = 0;
    std::uint16_t programHeaderCount = 0;
    std::uint16_t programHeaderEntrySize = 0;
    // What a program header entry of this file's class measures.
    std::size_t expectedProgramHeaderEntrySize = 0;
  };
  struct Symbol {
    std::string name;
    std::uint64_t value = 0;
    std::uint64_t size = 0;
    std::uint16_t section = 0;  // SHN_UNDEF for an import
    unsigned char binding = 0;  // STB_*
    unsigned char type = 0;     // STT_*
  };
  struct Section {
    std::string name;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::uint64_t flags = 0;  // SHF_*
    std::uint32_t type = 0;   // SHT_*
  };
  struct Segment {
    std::uint64_t virtualAddress = 0;
    std::uint64_t physicalAddress = 0;  // the load address
    std::uint64_t fileSize = 0;         // bytes loaded from the file
    std::uint64_t memorySize = 0;
    std::uint64_t fileOffset = 0;
    std::uint32_t type = 0;  // PT_*
  };

  // Opens the file; throws Error ("cannot open the file: ...", "not an ELF
  // file").
  explicit ElfFile(const std::string& path);
  ~ElfFile();
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // Each throws Error when its part cannot be read.
  Identity identity() const;
  Header header() const;
  std::uint64_t entry() const { return header().entry; }
  std::size_t segmentCount() const;
  Segment segment(std::size_t index) const;
  std::vector<Segment> segments() const;
  // `size` bytes of the file from `offset` ("truncated file" if it ends first).
  std::vector<std::uint8_t> fileBytes(std::uint64_t offset, std::uint64_t size) const;

  // True when the file has a symbol table with entries.
  bool hasSymbolTable() const;
  // Every symbol of the symbol tables; no more entries than a table's data
  // holds, whatever its header claims; unreadable entries are left out.
  const std::vector<Symbol>& symbols() const;
  // True when the section headers lie past the end of the file (cut short).
  bool sectionHeadersCut() const;

  std::vector<Section> sections() const;
  std::optional<Symbol> symbol(const std::string& name) const;
  std::optional<Section> section(const std::string& name) const;
  // The names the file refers to without defining them.
  std::set<std::string> imports() const;
  // `length` bytes of allocated section contents from `address` on; throws
  // if no section with contents holds them all.
  std::vector<std::uint8_t> read(std::uint64_t address, std::size_t length) const;

 private:
  struct Handle;
  Handle* elf_ = nullptr;
  int fd_ = -1;
  mutable std::optional<std::vector<Symbol>> symbols_;
};

}  // namespace elf
