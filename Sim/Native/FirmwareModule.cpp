/*
 * Loads a shared-object firmware image with dlopen, finds its symbols, and turns addresses inside
 * it into readable text for reports. The constructor opens the image, then records its load
 * address and writable ranges. Lookups by address subtract that load address and search a function
 * table, which is read from the image's file on first use. Pointers obtained through symbol() must
 * not be used once the destructor has closed the handle.
 */
#include "FirmwareModule.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "Demangle.h"
#include "ElfFile.h"

namespace native {

namespace {

// The function's name as its source spells it, without "(anonymous namespace)::".
std::string demangled(const char* name) {
  std::string readable = elf::demangle(name);
  static const std::string kAnonymous = "(anonymous namespace)::";
  // One name can hold the marker several times, for instance in parameter types, so the search
  // repeats until none is left: "a::(anonymous namespace)::f" becomes "a::f".
  for (std::size_t at; (at = readable.find(kAnonymous)) != std::string::npos;)
    readable.erase(at, kAnonymous.size());
  return readable;
}

struct SegmentQuery {
  std::uintptr_t base;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>>* ranges;
};

// Writable load segments of the module whose load address is `base`, less
// the part that becomes read-only after relocation.
int collectSegments(dl_phdr_info* info, std::size_t, void* data) {
  auto* query = static_cast<SegmentQuery*>(data);
  // Returning 0 lets dl_iterate_phdr go on to the next module; the 1 at the end stops it once the
  // right one is handled.
  if (info->dlpi_addr != query->base) return 0;
  std::pair<std::uintptr_t, std::uintptr_t> relro{0, 0};
  // The relocation-protected range must be known before any load segment is trimmed, hence a
  // separate pass that does not depend on the order of the headers.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO)
      relro = {info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz};
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0) continue;
    std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    const std::uintptr_t end = begin + header.p_memsz;
    // With a segment 0x3000-0x5000 and a protected range 0x3000-0x4000, the recorded range is
    // 0x4000-0x5000. If the protected range reaches the segment's end, begin is no longer below
    // end and nothing is recorded.
    if (relro.first <= begin && relro.second > begin) begin = relro.second;
    if (begin < end) query->ranges->emplace_back(begin, end);
  }
  return 1;
}

}  // namespace

FirmwareModule::FirmwareModule(const std::string& path) : path_(path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    throw std::runtime_error("host firmware image not found: '" + path +
                             "' (build the calc_firmware target)");
  }
  // The image defines _end, _estack and _Min_Stack_Size at the chip's RAM
  // addresses; a program that exports its own _end would capture the
  // image's references to it.
  if (dlsym(RTLD_DEFAULT, "_end") != nullptr) {
    throw std::runtime_error(
        "this program exports the symbol _end (is it linked with -rdynamic?): the host "
        "firmware image's RAM symbols would bind to it");
  }
  // A path without a slash would be searched for; this one is meant as given.
  const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first call.
  // RTLD_LOCAL keeps the image's symbols from satisfying references of libraries loaded later.
  handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    throw std::runtime_error("cannot load the host firmware image: " + std::string(dlerror()));
  collectWritableRanges();
}

FirmwareModule::~FirmwareModule() {
  dlclose(handle_);
}

void* FirmwareModule::symbol(const char* name) const {
  void* const address = dlsym(handle_, name);
  if (address == nullptr) return nullptr;
  // dlsym also searches the module's dependencies (the processor core itself);
  // only the module's own definitions count.
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr(address, &info) == 0 || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase) == map->l_addr ? address : nullptr;
}

const FirmwareModule::Function* FirmwareModule::functionAt(const void* address) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at < base_) return nullptr;
  const std::uintptr_t offset = at - base_;
  for (const Function& function : functions()) {
    // The range is half-open: start 0x100 and size 0x20 match offsets 0x100 to 0x11f. Testing the
    // lower bound first keeps the unsigned subtraction from wrapping.
    if (offset >= function.start && offset - function.start < function.size) return &function;
  }
  return nullptr;
}

std::string FirmwareModule::describe(const void* address) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char text[48];
  // The table goes first because it includes static functions; dladdr knows only dynamic symbols
  // and could name a neighbouring exported function instead. It remains useful for addresses in
  // other modules.
  if (const Function* function = functionAt(address)) {
    std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(at - base_ - function->start));
    return demangled(function->name.c_str()) + text;
  }
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    const auto offset = at - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(offset));
    return demangled(info.dli_sname) + text;
  }
  std::snprintf(text, sizeof text, "%p", address);
  return text;
}

std::string FirmwareModule::functionName(const void* address) const {
  if (const Function* function = functionAt(address)) return demangled(function->name.c_str());
  return moduleAddress(address);
}

std::string FirmwareModule::moduleAddress(const void* address) const {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char text[32];
  if (at >= base_) {
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(at - base_));
  } else {
    std::snprintf(text, sizeof text, "%p", address);
  }
  return text;
}

const std::vector<FirmwareModule::Function>& FirmwareModule::functions() const {
  if (functionsRead_) return functions_;
  // Set before the read, so that a file that cannot be read is tried only once.
  functionsRead_ = true;
  try {
    const elf::ElfFile file(path_);
    for (const elf::ElfFile::Symbol& symbol : file.symbols()) {
      // Undefined imports have the value 0, and a symbol of size 0 could never match an address in
      // functionAt.
      if (symbol.type != STT_FUNC || symbol.size == 0 || symbol.value == 0) continue;
      functions_.push_back({symbol.value, symbol.size, symbol.name});
    }
  } catch (const std::runtime_error&) {
    // A module that cannot be read has no names: reports give offsets.
  }
  return functions_;
}

void FirmwareModule::collectWritableRanges() {
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0) return;
  // The difference between the addresses in the ELF file and those in memory, so subtracting it
  // gives offsets comparable with the symbol values in functions_.
  base_ = map->l_addr;
  SegmentQuery query{map->l_addr, &writable_};
  dl_iterate_phdr(&collectSegments, &query);
}

}  // namespace native
