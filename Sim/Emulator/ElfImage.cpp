#include "ElfImage.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Soc/MemoryMap.h"

namespace emu {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct ElfCloser {
  void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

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

bool inside(const soc::Region& region, std::uint64_t address, std::uint64_t size) {
  return address <= 0xFFFFFFFFULL && region.contains(static_cast<std::uint32_t>(address), size);
}

std::string elfError() {
  const char* message = elf_errmsg(-1);
  return message ? message : "unknown libelf error";
}

// Reads one file; every refusal names the file and the reason.
class Loader {
 public:
  explicit Loader(const std::string& path) : path_(path) {}

  void run(std::vector<FlashSegment>& flash, SymbolTable& symbols, std::vector<std::string>& warnings) {
    if (elf_version(EV_CURRENT) == EV_NONE) fail("libelf is out of date: " + elfError());
    FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(std::string("cannot open the file: ") + std::strerror(errno));
    ElfHandle elf(elf_begin(fd.get(), ELF_C_READ, nullptr));
    if (!elf) fail("cannot read the file: " + elfError());
    if (elf_kind(elf.get()) != ELF_K_ELF) fail("not an ELF file");
    checkHeader(elf.get());
    readSegments(elf.get(), flash);
    if (!readSymbols(elf.get(), symbols)) {
      warnings.push_back(path_ + ": no symbols (" + missingSymbolsReason(elf.get()) +
                         "): reports will name addresses only");
    }
  }

  [[noreturn]] void fail(const std::string& reason) const { throw ImageError(path_ + ": " + reason); }

 private:
  void checkHeader(Elf* elf) const {
    const char* ident = elf_getident(elf, nullptr);
    if (ident == nullptr) fail("cannot read the ELF header: " + elfError());
    if (ident[EI_CLASS] != ELFCLASS32) fail("a 64-bit ELF file; the STM32F411 runs 32-bit ARM executables");
    if (ident[EI_DATA] != ELFDATA2LSB) fail("a big-endian ELF file; the STM32F411 is little-endian");
    GElf_Ehdr header;
    if (gelf_getehdr(elf, &header) == nullptr) fail("cannot read the ELF header: " + elfError());
    if (header.e_machine != EM_ARM) {
      fail("built for ELF machine " + std::to_string(header.e_machine) + ", not for ARM");
    }
    if (header.e_type != ET_EXEC) fail("not an executable (an object file or library?)");
    const std::size_t entrySize = gelf_fsize(elf, ELF_T_PHDR, 1, EV_CURRENT);
    if (header.e_phnum != 0 && header.e_phentsize != entrySize) {
      fail("program header entries of " + std::to_string(header.e_phentsize) +
           " bytes; a 32-bit ELF file's are " + std::to_string(entrySize));
    }
  }

  std::string missingSymbolsReason(Elf* elf) const {
    GElf_Ehdr header;
    std::size_t fileSize = 0;
    if (gelf_getehdr(elf, &header) != nullptr && elf_rawfile(elf, &fileSize) != nullptr &&
        header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize > fileSize)
      return "the file ends before its section headers: cut short?";
    return "the file has no symbol table: stripped?";
  }

  // What a flash programmer writes: each segment's file contents at its load
  // address, which must lie in the flash; where the program runs the
  // segment (its virtual address) must be flash or SRAM.
  void readSegments(Elf* elf, std::vector<FlashSegment>& flash) const {
    std::vector<std::size_t> numbers;  // of the segments in `flash`
    std::size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0) fail("cannot read the program headers: " + elfError());
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Phdr header;
      if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr) fail("cannot read a program header");
      if (header.p_type != PT_LOAD || header.p_memsz == 0) continue;
      const std::string which = "loadable segment " + std::to_string(i);
      if (!inside(soc::kFlash, header.p_vaddr, header.p_memsz) &&
          !inside(soc::kSram, header.p_vaddr, header.p_memsz)) {
        fail(which + " at " + range(header.p_vaddr, header.p_memsz) +
             " lies outside the STM32F411RE's flash (0x08000000, 512 KiB) and SRAM (0x20000000, 128 KiB)");
      }
      if (header.p_filesz == 0) continue;
      if (!inside(soc::kFlash, header.p_paddr, header.p_filesz)) {
        fail(which + " loads at " + range(header.p_paddr, header.p_filesz) +
             ", outside the flash (0x08000000, 512 KiB): it cannot be programmed into the chip");
      }
      const auto address = static_cast<std::uint32_t>(header.p_paddr);
      for (std::size_t k = 0; k < flash.size(); ++k) {
        const FlashSegment& other = flash[k];
        if (address < other.address + std::uint64_t{other.bytes.size()} &&
            other.address < address + std::uint64_t{header.p_filesz}) {
          fail("loadable segments " + std::to_string(numbers[k]) + " (" +
               range(other.address, other.bytes.size()) + ") and " + std::to_string(i) + " (" +
               range(address, header.p_filesz) +
               ") overlap in the flash: a programmer would write one over the other");
        }
      }
      flash.push_back(FlashSegment{address, contents(elf, header)});
      numbers.push_back(i);
    }
    if (flash.empty()) fail("no loadable contents for the flash");
  }

  std::vector<std::uint8_t> contents(Elf* elf, const GElf_Phdr& header) const {
    std::size_t fileSize = 0;
    const char* file = elf_rawfile(elf, &fileSize);
    if (file == nullptr || header.p_offset + header.p_filesz > fileSize) fail("truncated file");
    const auto* begin = reinterpret_cast<const std::uint8_t*>(file) + header.p_offset;
    return std::vector<std::uint8_t>(begin, begin + header.p_filesz);
  }

  // False when the file has no symbol table.
  bool readSymbols(Elf* elf, SymbolTable& symbols) const {
    bool found = false;
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
      GElf_Shdr header;
      if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
      Elf_Data* data = elf_getdata(section, nullptr);
      if (data == nullptr || header.sh_entsize == 0) continue;
      found = true;
      // No more entries than the section's data holds, whatever its header
      // claims.
      const std::size_t entrySize = gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT);
      if (entrySize == 0) continue;
      const std::size_t count =
          std::min<std::size_t>(header.sh_size / header.sh_entsize, data->d_size / entrySize);
      for (std::size_t i = 0; i < count; ++i) {
        GElf_Sym entry;
        if (gelf_getsym(data, static_cast<int>(i), &entry) == nullptr) continue;
        const int type = GELF_ST_TYPE(entry.st_info);
        if (type != STT_FUNC && type != STT_OBJECT) continue;
        const char* name = elf_strptr(elf, header.sh_link, entry.st_name);
        if (name == nullptr || *name == '\0') continue;
        const bool function = type == STT_FUNC;
        auto address = static_cast<std::uint32_t>(entry.st_value);
        if (function) address &= ~1U;  // the Thumb bit
        const bool weak = GELF_ST_BIND(entry.st_info) == STB_WEAK;
        symbols.add(Symbol{name, address, static_cast<std::uint32_t>(entry.st_size), function, weak});
      }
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
  if (!haveSp || !haveReset) loader.fail("no vector table at the start of the flash (0x08000000)");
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
