// Loading a flash image: files that cannot run on the STM32F411RE are
// refused with a message that names the file and the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "EmulatorTestImages.h"

namespace {

using emulator_test::testImage;

std::string refusal(const std::string& path) {
  try {
    sim::makeImageTarget(sim::TargetOptions{}, path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(loaded)";
}

TEST(EmulatorLoad, RefusesFilesThatCannotRunOnTheChip) {
  const std::string text = testing::TempDir() + "/not-an-image.txt";
  std::ofstream(text) << "hello\n";
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {testing::TempDir() + "/missing.elf", "cannot open the file: No such file or directory"},
      {text, "not an ELF file"},
      {"/proc/self/exe", "a 64-bit ELF file; the STM32F411 runs 32-bit ARM executables"},
      {testImage("object.o"), "not an executable (an object file or library?)"},
      {testImage("outside.elf"),
       " at 0x60000000..0x6000000f lies outside the STM32F411RE's flash (0x08000000, 512 KiB) and SRAM"},
      {testImage("novectors.elf"), "no vector table at the start of the flash (0x08000000)"},
      {testImage("badstack.elf"),
       "the vector table's initial stack pointer 0x10010000 is not a word address in the SRAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path.find(EMULATOR_TEST_IMAGES) == 0 && !emulator_test::haveFile(c.path)) continue;
    const std::string message = refusal(c.path);
    EXPECT_EQ(message.rfind(c.path + ": ", 0), 0U) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

TEST(EmulatorLoad, StartsAnImageAtItsResetVector) {
  const std::string path = testImage("sleep.elf");
  REQUIRE_IMAGE(path);
  sim::ImageTarget target(sim::TargetOptions{}, path);
  EXPECT_EQ(target.kind(), "image");
  EXPECT_EQ(target.now(), 0U);
  target.runUntil(5'500);
  EXPECT_FALSE(target.halted()) << target.haltReason();
  EXPECT_EQ(target.now(), 5'500U);
  EXPECT_EQ(emulator_test::word(target, "ticks"), 5U);  // SysTick every 1 ms from just after reset
}

TEST(EmulatorLoad, TickStartNeedsTheMillisecondCounter) {
  const std::string path = testImage("sleep.elf");
  REQUIRE_IMAGE(path);
  sim::TargetOptions options;
  options.tickStartMs = 1000;
  const std::string message = [&] {
    try {
      sim::ImageTarget target(options, path);
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("(loaded)");
  }();
  EXPECT_NE(message.find("cannot start the millisecond counter at 1000 ms: the image has no 4-byte uwTick"),
            std::string::npos)
      << message;
}

}  // namespace
