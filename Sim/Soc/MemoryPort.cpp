/*
 * Formats a 32-bit value as 0x and eight zero-padded lowercase hex digits.
 */
#include "MemoryPort.h"

#include <cstdio>

namespace soc {

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace soc
