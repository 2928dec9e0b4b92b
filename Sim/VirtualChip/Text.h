// Small formatting helpers for the chip's messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vchip {

// Upper-case digits without padding: 255 becomes 0xFF. The longest result, ten characters, fits
// the buffer.
inline std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Both limits are inclusive, as the callers' checks are.
inline std::string outOfRange(const char* field, std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return std::string(field) + " " + std::to_string(value) + " is out of range " + std::to_string(low) + ".." +
         std::to_string(high);
}

// The value is shown in hex because callers pass register bit patterns.
inline std::string notOneOf(const char* field, std::uint32_t value, const char* allowed) {
  return std::string(field) + " " + hex(value) + " is not one of " + allowed;
}

}  // namespace vchip

namespace vchip {

// The pointer is only printed, never followed, so any Instance value may be passed.
inline std::string addressText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

}  // namespace vchip
