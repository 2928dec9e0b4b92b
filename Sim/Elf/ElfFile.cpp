#include "ElfFile.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace elf {

namespace {

class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  ~Descriptor() { close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct ElfCloser {
  void operator()(Elf* elf) const { elf_end(elf); }
};

[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error(path + ": " + what + ": " + elf_errmsg(-1));
}

}  // namespace

ElfFile::ElfFile(const std::string& path) {
  if (elf_version(EV_CURRENT) == EV_NONE) fail(path, "libelf");
  const Descriptor file(path);
  const std::unique_ptr<Elf, ElfCloser> elf(elf_begin(file.get(), ELF_C_READ, nullptr));
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) fail(path, "not an ELF file");

  GElf_Ehdr header;
  if (gelf_getehdr(elf.get(), &header) == nullptr) fail(path, "ELF header");
  entry_ = header.e_entry;
  size_t namesIndex = 0;
  if (elf_getshdrstrndx(elf.get(), &namesIndex) != 0) fail(path, "section names");

  size_t segmentCount = 0;
  if (elf_getphdrnum(elf.get(), &segmentCount) != 0) fail(path, "program headers");
  for (size_t i = 0; i < segmentCount; ++i) {
    GElf_Phdr phdr;
    if (gelf_getphdr(elf.get(), static_cast<int>(i), &phdr) == nullptr) fail(path, "program header");
    segments_.push_back({phdr.p_vaddr, phdr.p_paddr, phdr.p_filesz, phdr.p_memsz, phdr.p_type});
  }

  for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn != nullptr; scn = elf_nextscn(elf.get(), scn)) {
    GElf_Shdr shdr;
    if (gelf_getshdr(scn, &shdr) == nullptr) fail(path, "section header");
    const char* name = elf_strptr(elf.get(), namesIndex, shdr.sh_name);
    sections_.push_back(
        {name != nullptr ? name : "", shdr.sh_addr, shdr.sh_size, shdr.sh_flags, shdr.sh_type});

    if (shdr.sh_type == SHT_PROGBITS && (shdr.sh_flags & SHF_ALLOC) != 0U) {
      Elf_Data* data = elf_getdata(scn, nullptr);
      if (data != nullptr && data->d_buf != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(data->d_buf);
        contents_.push_back({shdr.sh_addr, std::vector<std::uint8_t>(bytes, bytes + data->d_size)});
      }
    }
    if (shdr.sh_type == SHT_SYMTAB) {
      Elf_Data* data = elf_getdata(scn, nullptr);
      // No more entries than the section's data holds, whatever its header claims.
      const size_t entrySize = gelf_fsize(elf.get(), ELF_T_SYM, 1, EV_CURRENT);
      size_t count = shdr.sh_entsize != 0U ? shdr.sh_size / shdr.sh_entsize : 0U;
      if (data == nullptr || entrySize == 0U) count = 0;
      if (count > 0 && data->d_size / entrySize < count) count = data->d_size / entrySize;
      for (size_t i = 1; data != nullptr && i < count; ++i) {
        GElf_Sym sym;
        if (gelf_getsym(data, static_cast<int>(i), &sym) == nullptr) fail(path, "symbol");
        const char* symbolName = elf_strptr(elf.get(), shdr.sh_link, sym.st_name);
        symbols_.push_back({symbolName != nullptr ? symbolName : "", sym.st_value, sym.st_size, sym.st_shndx,
                            static_cast<unsigned char>(GELF_ST_BIND(sym.st_info)),
                            static_cast<unsigned char>(GELF_ST_TYPE(sym.st_info))});
      }
    }
  }
}

std::optional<ElfFile::Symbol> ElfFile::symbol(const std::string& name) const {
  for (const Symbol& s : symbols_) {
    if (s.name == name && s.section != SHN_UNDEF) return s;
  }
  return std::nullopt;
}

std::optional<ElfFile::Section> ElfFile::section(const std::string& name) const {
  for (const Section& s : sections_) {
    if (s.name == name) return s;
  }
  return std::nullopt;
}

std::set<std::string> ElfFile::imports() const {
  std::set<std::string> names;
  for (const Symbol& s : symbols_) {
    if (s.section == SHN_UNDEF && !s.name.empty()) names.insert(s.name);
  }
  return names;
}

std::vector<std::uint8_t> ElfFile::read(std::uint64_t address, std::size_t length) const {
  for (const Contents& c : contents_) {
    if (address >= c.address && address - c.address + length <= c.bytes.size()) {
      const auto first = c.bytes.begin() + static_cast<std::ptrdiff_t>(address - c.address);
      return std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length));
    }
  }
  throw std::runtime_error("no section holds the bytes at 0x" + std::to_string(address));
}

}  // namespace elf
