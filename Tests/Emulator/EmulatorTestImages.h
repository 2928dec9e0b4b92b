// Paths of the emulator's test images and of the flash image, and loading
// them onto the emulated chip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ImageTarget.h"

namespace emulator_test {

inline std::string testImage(const std::string& name) {
  return std::string(EMULATOR_TEST_IMAGES) + "/" + name;
}

inline bool haveFile(const std::string& path) {
  return std::filesystem::exists(path);
}

// The word a symbol of the image names (index: the element of an array).
inline std::uint32_t word(const emu::ImageTarget& target, const std::string& symbol,
                          std::uint32_t index = 0) {
  const auto address = target.symbolAddress(symbol);
  if (!address) ADD_FAILURE() << "no symbol " << symbol;
  const auto value = address ? target.readWord(*address + 4 * index) : std::nullopt;
  return value.value_or(0xDEADBEEFU);
}

}  // namespace emulator_test

// Skips the test when an image is missing (no arm-none-eabi-gcc, or the
// f411 preset not built).
#define REQUIRE_IMAGE(path)                                                       \
  do {                                                                            \
    if (!emulator_test::haveFile(path)) GTEST_SKIP() << "no image at " << (path); \
  } while (false)
