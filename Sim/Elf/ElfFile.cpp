/*
 * Reads the parts of an ELF file on request through one libelf handle that stays open as long as
 * the object. The constructor opens the file and accepts only ELF; after that each query goes back
 * to the handle, and only the symbol list is kept once read. The lookups by name and the imports
 * are built on symbols and sections. Failures mostly become an Error, while the symbol queries
 * pass over tables and entries they cannot read.
 */
#include "ElfFile.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace elf {

// The library's handle of the open file.
struct ElfFile::Handle {
  Elf* elf;
};

namespace {

std::string elfError() {
  // The argument -1 asks libelf for its most recent error.
  const char* message = elf_errmsg(-1);
  return message ? message : "unknown libelf error";
}

[[noreturn]] void fail(const std::string& reason) {
  throw Error(reason);
}

}  // namespace

ElfFile::ElfFile(const std::string& path) {
  // libelf requires this call before its other functions are used.
  if (elf_version(EV_CURRENT) == EV_NONE) fail("libelf is out of date: " + elfError());
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail(std::string("cannot open the file: ") + std::strerror(errno));
  Elf* elf = elf_begin(fd_, ELF_C_READ, nullptr);
  if (elf == nullptr) {
    // The text is built before the cleanup, so that it still describes the failed elf_begin.
    const std::string reason = "cannot read the file: " + elfError();
    ::close(fd_);
    fail(reason);
  }
  elf_ = new Handle{elf};
  // elf_begin also accepts archives and files of unknown content, so the kind needs its own test.
  // The cleanup is written out here because the destructor does not run when a constructor throws.
  if (elf_kind(elf) != ELF_K_ELF) {
    elf_end(elf);
    delete elf_;
    ::close(fd_);
    fail("not an ELF file");
  }
}

ElfFile::~ElfFile() {
  // The handle ends before the descriptor is closed, since libelf may still use the descriptor as
  // long as the handle exists.
  elf_end(elf_->elf);
  delete elf_;
  ::close(fd_);
}

ElfFile::Identity ElfFile::identity() const {
  const char* ident = elf_getident(elf_->elf, nullptr);
  if (ident == nullptr) fail("cannot read the ELF header: " + elfError());
  return Identity{static_cast<unsigned char>(ident[EI_CLASS]), static_cast<unsigned char>(ident[EI_DATA])};
}

ElfFile::Header ElfFile::header() const {
  GElf_Ehdr header;
  if (gelf_getehdr(elf_->elf, &header) == nullptr) fail("cannot read the ELF header: " + elfError());
  // gelf_fsize gives the entry size for the file's own class, 32 bytes for a 32-bit file and 56
  // for a 64-bit one, to compare with the size the header states.
  return Header{header.e_type,  header.e_machine,   header.e_entry,
                header.e_phnum, header.e_phentsize, gelf_fsize(elf_->elf, ELF_T_PHDR, 1, EV_CURRENT)};
}

std::size_t ElfFile::segmentCount() const {
  std::size_t count = 0;
  if (elf_getphdrnum(elf_->elf, &count) != 0) fail("cannot read the program headers: " + elfError());
  return count;
}

ElfFile::Segment ElfFile::segment(std::size_t index) const {
  GElf_Phdr header;
  if (gelf_getphdr(elf_->elf, static_cast<int>(index), &header) == nullptr)
    fail("cannot read a program header");
  return Segment{header.p_vaddr, header.p_paddr,  header.p_filesz,
                 header.p_memsz, header.p_offset, header.p_type};
}

std::vector<ElfFile::Segment> ElfFile::segments() const {
  std::vector<Segment> all;
  const std::size_t count = segmentCount();
  for (std::size_t i = 0; i < count; ++i) all.push_back(segment(i));
  return all;
}

std::vector<std::uint8_t> ElfFile::fileBytes(std::uint64_t offset, std::uint64_t size) const {
  std::size_t fileSize = 0;
  const char* file = elf_rawfile(elf_->elf, &fileSize);
  // Comparing with the bytes left after the offset avoids a sum that could wrap. In a file of 100
  // bytes, offset 90 leaves 10, so a size of 20 is refused; the first test keeps the subtraction
  // from going below zero.
  if (file == nullptr || offset > fileSize || size > fileSize - offset) fail("truncated file");
  const auto* begin = reinterpret_cast<const std::uint8_t*>(file) + offset;
  return std::vector<std::uint8_t>(begin, begin + size);
}

bool ElfFile::hasSymbolTable() const {
  for (Elf_Scn* scn = elf_nextscn(elf_->elf, nullptr); scn != nullptr; scn = elf_nextscn(elf_->elf, scn)) {
    GElf_Shdr header;
    if (gelf_getshdr(scn, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
    // A zero entry size would make symbols() skip the table, so such a table does not count here
    // either.
    if (elf_getdata(scn, nullptr) != nullptr && header.sh_entsize != 0) return true;
  }
  return false;
}

const std::vector<ElfFile::Symbol>& ElfFile::symbols() const {
  // The tables are read on the first call only. Later calls return the same vector, so references
  // to it hold for the life of the object.
  if (symbols_) return *symbols_;
  symbols_.emplace();
  Elf* const elf = elf_->elf;
  const std::size_t entrySize = gelf_fsize(elf, ELF_T_SYM, 1, EV_CURRENT);
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header;
    if (gelf_getshdr(scn, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (data == nullptr || header.sh_entsize == 0 || entrySize == 0) continue;
    // The smaller count wins: a header that claims 100 entries over data for 40 gives 40. The
    // division by sh_entsize relies on the zero test above.
    const std::size_t count =
        std::min<std::size_t>(header.sh_size / header.sh_entsize, data->d_size / entrySize);
    // Entry 0 is the null symbol.
    for (std::size_t i = 1; i < count; ++i) {
      GElf_Sym entry;
      if (gelf_getsym(data, static_cast<int>(i), &entry) == nullptr) continue;
      // The section's link field names the string table that holds its symbols' names; a name that
      // cannot be read becomes empty, and the symbol is kept.
      const char* name = elf_strptr(elf, header.sh_link, entry.st_name);
      symbols_->push_back({name != nullptr ? name : "", entry.st_value, entry.st_size, entry.st_shndx,
                           static_cast<unsigned char>(GELF_ST_BIND(entry.st_info)),
                           static_cast<unsigned char>(GELF_ST_TYPE(entry.st_info))});
    }
  }
  return *symbols_;
}

bool ElfFile::sectionHeadersCut() const {
  GElf_Ehdr header;
  std::size_t fileSize = 0;
  // Ten headers of 40 bytes at offset 1000 end at 1400, so a file of 1300 bytes is cut. A header
  // that cannot be read gives false, not an Error.
  return gelf_getehdr(elf_->elf, &header) != nullptr && elf_rawfile(elf_->elf, &fileSize) != nullptr &&
         header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize > fileSize;
}

std::vector<ElfFile::Section> ElfFile::sections() const {
  std::size_t namesIndex = 0;
  // Asked from libelf instead of taken from the header field, which is too small for very large
  // section numbers.
  if (elf_getshdrstrndx(elf_->elf, &namesIndex) != 0) fail("cannot read the section names: " + elfError());
  std::vector<Section> all;
  for (Elf_Scn* scn = elf_nextscn(elf_->elf, nullptr); scn != nullptr; scn = elf_nextscn(elf_->elf, scn)) {
    GElf_Shdr header;
    if (gelf_getshdr(scn, &header) == nullptr) fail("cannot read a section header: " + elfError());
    const char* name = elf_strptr(elf_->elf, namesIndex, header.sh_name);
    all.push_back(
        {name != nullptr ? name : "", header.sh_addr, header.sh_size, header.sh_flags, header.sh_type});
  }
  return all;
}

std::optional<ElfFile::Symbol> ElfFile::symbol(const std::string& name) const {
  for (const Symbol& s : symbols()) {
    // Undefined entries are passed over, so an import never hides a definition of the same name.
    // The first definition wins.
    if (s.name == name && s.section != SHN_UNDEF) return s;
  }
  return std::nullopt;
}

std::optional<ElfFile::Section> ElfFile::section(const std::string& name) const {
  for (const Section& s : sections()) {
    // sections() runs anew on each call and throws if any section header is unreadable, even when
    // the wanted one is intact.
    if (s.name == name) return s;
  }
  return std::nullopt;
}

std::set<std::string> ElfFile::imports() const {
  std::set<std::string> names;
  for (const Symbol& s : symbols()) {
    // The set merges a name that several symbol tables list; the empty name is left out.
    if (s.section == SHN_UNDEF && !s.name.empty()) names.insert(s.name);
  }
  return names;
}

std::vector<std::uint8_t> ElfFile::read(std::uint64_t address, std::size_t length) const {
  for (Elf_Scn* scn = elf_nextscn(elf_->elf, nullptr); scn != nullptr; scn = elf_nextscn(elf_->elf, scn)) {
    GElf_Shdr header;
    // Only allocated sections with contents in the file qualify, which leaves out zero-initialised
    // data and debugging sections.
    if (gelf_getshdr(scn, &header) == nullptr || header.sh_type != SHT_PROGBITS ||
        (header.sh_flags & SHF_ALLOC) == 0U)
      continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (data == nullptr || data->d_buf == nullptr) continue;
    // The whole range must lie in one section. With 0x100 bytes at 0x8000, 0x10 bytes from 0x80F0
    // just fit and 0x11 do not; a range across two adjoining sections is not joined.
    if (address >= header.sh_addr && address - header.sh_addr + length <= data->d_size) {
      const auto* first = static_cast<const std::uint8_t*>(data->d_buf) + (address - header.sh_addr);
      return std::vector<std::uint8_t>(first, first + length);
    }
  }
  fail("no section holds the bytes at 0x" + std::to_string(address));
}

}  // namespace elf
