// Read-only view of an ELF file (the flash image, an object module, the host
// firmware module) through libelf: symbols, sections, program headers and
// the bytes at an address.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace elf {

class ElfFile {
 public:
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
    std::uint32_t type = 0;  // PT_*
  };

  // Throws std::runtime_error with the reason if the file cannot be read.
  explicit ElfFile(const std::string& path);

  std::uint64_t entry() const { return entry_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<Segment>& segments() const { return segments_; }

  std::optional<Symbol> symbol(const std::string& name) const;
  std::optional<Section> section(const std::string& name) const;
  // The names the file refers to without defining them.
  std::set<std::string> imports() const;
  // `length` bytes of section contents from `address` on; throws if no
  // section with contents holds them all.
  std::vector<std::uint8_t> read(std::uint64_t address, std::size_t length) const;

 private:
  struct Contents {
    std::uint64_t address;
    std::vector<std::uint8_t> bytes;
  };

  std::uint64_t entry_ = 0;
  std::vector<Symbol> symbols_;
  std::vector<Section> sections_;
  std::vector<Segment> segments_;
  std::vector<Contents> contents_;
};

}  // namespace elf
