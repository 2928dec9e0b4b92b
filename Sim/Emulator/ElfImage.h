// A flash image for the STM32F411RE read from an ELF file with libelf: what
// a programmer would write into the flash, and the symbol table.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "SymbolTable.h"

namespace emu {

// The file cannot be loaded; the message says why, for a person.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FlashSegment {
  std::uint32_t address = 0;  // load address, inside the flash
  std::vector<std::uint8_t> bytes;
};

class ElfImage {
 public:
  // Reads and checks the file: a little-endian 32-bit ARM executable whose
  // loadable segments lie in the chip's flash and SRAM, with a vector table
  // at the start of the flash. Throws ImageError.
  static ElfImage load(const std::string& path);

  const std::string& path() const { return path_; }
  const std::vector<FlashSegment>& flash() const { return flash_; }
  const SymbolTable& symbols() const { return symbols_; }
  // The first two words of the vector table: initial stack pointer and
  // reset handler.
  std::uint32_t initialStackPointer() const { return initialSp_; }
  std::uint32_t resetHandler() const { return reset_; }
  // What a person should know about a file that runs (no symbols, say).
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> warnings_;
  std::string path_;
  std::vector<FlashSegment> flash_;
  SymbolTable symbols_;
  std::uint32_t initialSp_ = 0;
  std::uint32_t reset_ = 0;
};

}  // namespace emu
