#include "ElfImage.h"

#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ElfFile.h"
#include "Soc/MemoryMap.h"

namespace emu {
namespace {

// A range of addresses as its first and last byte; one that runs past the
// 32-bit address space says so instead of wrapping round to low addresses.
std::string range(std::uint64_t address, std::uint64_t size) {
  const std::uint64_t last = address + (size == 0 ? 0 : size - 1);
  if (address > 0xFFFFFFFFULL || last > 0xFFFFFFFFULL || last < address) {
    char text[128];
    std::snprintf(text, sizeof text, "0x%08llx + 0x%llx bytes (past the end of the 32-bit address space)",
                  static_cast<unsigned long long>(address), static_cast<unsigned long long>(size));
    return text;
  }
  return soc::hex32(static_cast<std::uint32_t>(address)) + ".." +
         soc::hex32(static_cast<std::uint32_t>(last));
}

// A memory as a person reads it in a refusal: "0x08000000, 512 KiB".
std::string memory(const soc::Region& region) {
  return soc::hex32(region.base) + ", " + std::to_string(region.size / 1024U) + " KiB";
}

bool inside(const soc::Region& region, std::uint64_t address, std::uint64_t size) {
  return address <= 0xFFFFFFFFULL && region.contains(static_cast<std::uint32_t>(address), size);
}

// Reads one file; every refusal names the file and the reason.
class Loader {
 public:
  explicit Loader(const std::string& path) : path_(path) {}

  void run(std::vector<FlashSegment>& flash, SymbolTable& symbols, std::vector<std::string>& warnings) {
    try {
      const elf::ElfFile file(path_);
      checkHeader(file);
      readSegments(file, flash);
      if (!readSymbols(file, symbols)) {
        warnings.push_back(path_ + ": no symbols (" + missingSymbolsReason(file) +
                           "): reports will name addresses only");
      }
    } catch (const elf::Error& error) {
      fail(error.what());
    }
  }

  [[noreturn]] void fail(const std::string& reason) const { throw ImageError(path_ + ": " + reason); }

 private:
  void checkHeader(const elf::ElfFile& file) const {
    const elf::ElfFile::Identity identity = file.identity();
    if (identity.fileClass != ELFCLASS32)
      fail("a 64-bit ELF file; the STM32F411 runs 32-bit ARM executables");
    if (identity.byteOrder != ELFDATA2LSB) fail("a big-endian ELF file; the STM32F411 is little-endian");
    const elf::ElfFile::Header header = file.header();
    if (header.machine != EM_ARM) {
      fail("built for ELF machine " + std::to_string(header.machine) + ", not for ARM");
    }
    if (header.type != ET_EXEC) fail("not an executable (an object file or library?)");
    if (header.programHeaderCount != 0 &&
        header.programHeaderEntrySize != header.expectedProgramHeaderEntrySize) {
      fail("program header entries of " + std::to_string(header.programHeaderEntrySize) +
           " bytes; a 32-bit ELF file's are " + std::to_string(header.expectedProgramHeaderEntrySize));
    }
  }

  static std::string missingSymbolsReason(const elf::ElfFile& file) {
    if (file.sectionHeadersCut()) return "the file ends before its section headers: cut short?";
    return "the file has no symbol table: stripped?";
  }

  // What a flash programmer writes: each segment's file contents at its load
  // address, which must lie in the flash; where the program runs the
  // segment (its virtual address) must be flash or SRAM.
  void readSegments(const elf::ElfFile& file, std::vector<FlashSegment>& flash) const {
    std::vector<std::size_t> numbers;  // of the segments in `flash`
    const std::size_t count = file.segmentCount();
    for (std::size_t i = 0; i < count; ++i) {
      const elf::ElfFile::Segment header = file.segment(i);
      if (header.type != PT_LOAD || header.memorySize == 0) continue;
      const std::string which = "loadable segment " + std::to_string(i);
      if (!inside(soc::kFlash, header.virtualAddress, header.memorySize) &&
          !inside(soc::kSram, header.virtualAddress, header.memorySize)) {
        fail(which + " at " + range(header.virtualAddress, header.memorySize) +
             " lies outside the STM32F411RE's flash (" + memory(soc::kFlash) + ") and SRAM (" +
             memory(soc::kSram) + ")");
      }
      if (header.fileSize == 0) continue;
      if (!inside(soc::kFlash, header.physicalAddress, header.fileSize)) {
        fail(which + " loads at " + range(header.physicalAddress, header.fileSize) + ", outside the flash (" +
             memory(soc::kFlash) + "): it cannot be programmed into the chip");
      }
      const auto address = static_cast<std::uint32_t>(header.physicalAddress);
      for (std::size_t k = 0; k < flash.size(); ++k) {
        const FlashSegment& other = flash[k];
        if (address < other.address + std::uint64_t{other.bytes.size()} &&
            other.address < address + std::uint64_t{header.fileSize}) {
          fail("loadable segments " + std::to_string(numbers[k]) + " (" +
               range(other.address, other.bytes.size()) + ") and " + std::to_string(i) + " (" +
               range(address, header.fileSize) +
               ") overlap in the flash: a programmer would write one over the other");
        }
      }
      flash.push_back(FlashSegment{address, file.fileBytes(header.fileOffset, header.fileSize)});
      numbers.push_back(i);
    }
    if (flash.empty()) fail("no loadable contents for the flash");
  }

  // False when the file has no symbol table.
  static bool readSymbols(const elf::ElfFile& file, SymbolTable& symbols) {
    const bool found = file.hasSymbolTable();
    for (const elf::ElfFile::Symbol& entry : file.symbols()) {
      if (entry.type != STT_FUNC && entry.type != STT_OBJECT) continue;
      if (entry.name.empty()) continue;
      const bool function = entry.type == STT_FUNC;
      auto address = static_cast<std::uint32_t>(entry.value);
      if (function) address &= ~1U;  // the Thumb bit
      const bool weak = entry.binding == STB_WEAK;
      symbols.add(Symbol{entry.name, address, static_cast<std::uint32_t>(entry.size), function, weak});
    }
    symbols.finish();
    return found;
  }

  std::string path_;
};

std::uint32_t flashWord(const std::vector<FlashSegment>& flash, std::uint32_t address, bool& found) {
  for (const FlashSegment& segment : flash) {
    if (address >= segment.address && std::uint64_t{address} + 4 <= segment.address + segment.bytes.size()) {
      std::uint32_t word = 0;
      std::memcpy(&word, segment.bytes.data() + (address - segment.address), 4);
      found = true;
      return word;
    }
  }
  found = false;
  return 0;
}

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  ElfImage image;
  image.path_ = path;
  Loader loader(path);
  loader.run(image.flash_, image.symbols_, image.warnings_);

  // The core fetches its stack pointer and reset vector from the start of
  // the flash (PM0214 2.3.2, RM0383 2.4).
  bool haveSp = false;
  bool haveReset = false;
  image.initialSp_ = flashWord(image.flash_, soc::kFlash.base, haveSp);
  image.reset_ = flashWord(image.flash_, soc::kFlash.base + 4, haveReset);
  if (!haveSp || !haveReset)
    loader.fail("no vector table at the start of the flash (" + soc::hex32(soc::kFlash.base) + ")");
  // The stack grows down from its pointer: the first word pushed lies just
  // below it, so the pointer runs from one word into the SRAM to its end.
  if (image.initialSp_ < soc::kSram.base + 4 || image.initialSp_ > soc::kSram.end() ||
      (image.initialSp_ & 3U) != 0) {
    loader.fail(
        "the vector table's initial stack pointer " + soc::hex32(image.initialSp_) +
        " is not a word-aligned stack top in the SRAM: the stack grows down from it, so it must lie in " +
        soc::hex32(soc::kSram.base + 4) + ".." + soc::hex32(soc::kSram.end()));
  }
  const std::uint32_t reset = image.reset_ & ~1U;
  if ((image.reset_ & 1U) == 0 ||
      !(soc::kFlash.contains(reset) || soc::kFlashAlias.contains(reset) || soc::kSram.contains(reset))) {
    loader.fail("the reset vector " + soc::hex32(image.reset_) +
                " is not a Thumb address in the flash or SRAM");
  }
  return image;
}

}  // namespace emu
