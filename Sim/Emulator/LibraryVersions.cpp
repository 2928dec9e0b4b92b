/*
 * Turns what the loaded libraries report into text: a packed number from one, a string that may be
 * null from the other.
 */
#include "LibraryVersions.h"

#include <elfutils/libdwfl.h>
#include <unicorn/unicorn.h>

namespace emu {

std::string unicornVersion() {
  // (major << 24 | minor << 16 | patch << 8 | extra), from the library loaded.
  const unsigned int packed = uc_version(nullptr, nullptr);
  // 0x02010100 gives 2.1.1; the lowest byte is dropped.
  return std::to_string(packed >> 24) + '.' + std::to_string((packed >> 16) & 0xFFU) + '.' +
         std::to_string((packed >> 8) & 0xFFU);
}

std::string elfutilsVersion() {
  const char* version = dwfl_version(nullptr);
  return version != nullptr ? version : "unknown";
}

}  // namespace emu
