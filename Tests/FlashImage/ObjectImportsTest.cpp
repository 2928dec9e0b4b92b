// The object modules built for the chip import the same names as those
// built for the host, apart from each toolchain's own helpers: the code is
// the same on both targets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ElfFile.h"

namespace f411test {

using elf::ElfFile;
namespace {

// Run-time helpers of the ARM EABI (soft double arithmetic, ...) and the
// host's table of position-independent code.
std::set<std::string> withoutToolchainHelpers(std::set<std::string> names) {
  for (auto it = names.begin(); it != names.end();) {
    const bool helper = it->rfind("__aeabi_", 0) == 0 || *it == "_GLOBAL_OFFSET_TABLE_";
    it = helper ? names.erase(it) : std::next(it);
  }
  return names;
}

class ObjectImportsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ObjectImportsTest, ChipAndHostObjectsImportTheSameNames) {
  const std::string chip = std::string(CALC_F411_OBJECTS_DIR) + "/" + GetParam() + ".o";
  const std::string host = std::string(CALC_HOST_OBJECTS_DIR) + "/" + GetParam() + ".o";
  for (const std::string& path : {chip, host}) {
    if (!std::ifstream(path)) GTEST_SKIP() << "no " << path << ": build the f411 and host presets first";
  }
  const std::set<std::string> chipImports = withoutToolchainHelpers(ElfFile(chip).imports());
  const std::set<std::string> hostImports = withoutToolchainHelpers(ElfFile(host).imports());
  EXPECT_FALSE(chipImports.empty());
  EXPECT_EQ(chipImports, hostImports);
}

INSTANTIATE_TEST_SUITE_P(Objects, ObjectImportsTest,
                         ::testing::Values("calc_screen_object", "menu_screen_object", "display_object"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

}  // namespace
}  // namespace f411test
