// Loading a flash image: files that cannot run on the STM32F411RE are
// refused with a message that names the file and the reason.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "ElfImage.h"
#include "EmulatorTestImages.h"
#include "ImageTarget.h"

namespace {

using emulator_test::testImage;

// Turns the outcome of a load into a string the tests can search: the text of the exception, or
// "(loaded)" when the target is built, which matches none of the expected reasons. Only
// std::runtime_error is caught, so an exception of another kind escapes and fails the test.
std::string refusal(const std::string& path) {
  try {
    emu::makeImageTarget(sim::TargetOptions{}, path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(loaded)";
}

TEST(EmulatorLoad, RefusesFilesThatCannotRunOnTheChip) {
  const std::string text = testing::TempDir() + "/not-an-image.txt";
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the loader opens it.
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
       "the vector table's initial stack pointer 0x10010000 is not a word-aligned stack top in the SRAM: the "
       "stack grows down from it, so it must lie in 0x20000004..0x20020000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Only test images may be absent without failing the test. The prefix check keeps missing.elf
    // in play, since its absence is what that case is about.
    if (c.path.find(EMULATOR_TEST_IMAGES) == 0 && !emulator_test::haveFile(c.path)) continue;
    const std::string message = refusal(c.path);
    // rfind with position 0 can match only at the start, so the message has to begin with the
    // path, not merely contain it.
    EXPECT_EQ(message.rfind(c.path + ": ", 0), 0U) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

struct Segment {
  std::uint32_t address;
  // Keeping the claimed size apart from the stored bytes lets a test declare a segment of almost 4
  // GiB without writing such a file.
  std::uint32_t fileSize;  // as the header says; the file holds min(fileSize, 64) bytes
};

// A small ARM executable whose loadable segments are `segments`, each filled
// with a vector table (stack top 0x20020000, reset 0x08000009).
std::string elfFile(const std::string& name, const std::vector<Segment>& segments) {
  // Room for all the headers is reserved first and contents are appended behind them, so
  // bytes.size() is the file offset of the next segment. With three segments the first starts at
  // 52 + 3 * 32 = 148, and after its 64 bytes the second starts at 212.
  std::vector<std::uint8_t> bytes(sizeof(Elf32_Ehdr) + segments.size() * sizeof(Elf32_Phdr));
  // Zero-initialised, so e_shoff and e_shnum stay 0: the file has no section headers and hence no
  // symbols. The last check of WarnsWhenTheSymbolsAreMissing relies on this.
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_ARM;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Elf32_Ehdr);
  header.e_ehsize = sizeof(Elf32_Ehdr);
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = static_cast<Elf32_Half>(segments.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Elf32_Phdr program{};
    program.p_type = PT_LOAD;
    // Must be read before the contents are inserted below, or the offset would point past this
    // segment's own bytes.
    program.p_offset = static_cast<Elf32_Off>(bytes.size());
    program.p_vaddr = program.p_paddr = segments[i].address;
    program.p_filesz = program.p_memsz = segments[i].fileSize;
    // The address is taken from data() anew in each round, because the insert at the end of the
    // loop can reallocate the vector.
    std::memcpy(bytes.data() + sizeof(Elf32_Ehdr) + i * sizeof(Elf32_Phdr), &program, sizeof program);
    std::vector<std::uint8_t> contents(std::min<std::uint32_t>(segments[i].fileSize, 64), 0);
    // Bit 0 of the reset vector marks Thumb code, so 0x08000009 means execution at 0x08000008,
    // right after these two words.
    const std::uint32_t vectors[2] = {0x20020000U, 0x08000009U};
    // The smaller size wins, so a segment shorter than the 8-byte table gets a truncated table
    // instead of a write past its buffer.
    std::memcpy(contents.data(), vectors, std::min(contents.size(), sizeof vectors));
    bytes.insert(bytes.end(), contents.begin(), contents.end());
  }
  const std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(EmulatorLoad, RefusesOverlappingAndWrappingSegments) {
  // Segment 0 ends at 0x0800003f and the third begins inside it, at 0x08000020. The one listed
  // between them lies well apart, so comparing only neighbours in header order would miss the
  // overlap.
  const std::string overlap =
      elfFile("overlap.elf", {{0x08000000U, 64}, {0x08001000U, 16}, {0x08000020U, 16}});
  EXPECT_NE(
      refusal(overlap).find("loadable segments 0 (0x08000000..0x0800003f) and 2 (0x08000020..0x0800002f) "
                            "overlap in the flash"),
      std::string::npos)
      << refusal(overlap);
  // The end would be 0x107ffffff. Computed in 32 bits it wraps to 0x07ffffff, below the start, and
  // a plain comparison with the end of the flash would let it through.
  const std::string wrapped = elfFile("wrapped.elf", {{0x08000000U, 0xFFFFFFFFU}});
  EXPECT_NE(refusal(wrapped).find("0x08000000 + 0xffffffff bytes (past the end of the 32-bit address space)"),
            std::string::npos)
      << refusal(wrapped);
  // The first segment's last byte is 0x0800003f and the second starts at 0x08000040, which catches
  // an off-by-one in the overlap check.
  const std::string adjacent = elfFile("adjacent.elf", {{0x08000000U, 64}, {0x08000040U, 16}});
  EXPECT_EQ(refusal(adjacent), "(loaded)") << "segments that touch do not overlap";
}

TEST(EmulatorLoad, RefusesProgramHeadersOfTheWrongSize) {
  const std::string path = elfFile("phentsize.elf", {{0x08000000U, 64}});
  // Opening for both input and output keeps the existing contents; output alone would truncate the
  // file. Only the two bytes of e_phentsize change.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  const Elf32_Half eight = 8;
  file.seekp(offsetof(Elf32_Ehdr, e_phentsize));
  file.write(reinterpret_cast<const char*>(&eight), sizeof eight);
  // Closing flushes the patch, which refusal() must find when it opens the same path.
  file.close();
  EXPECT_NE(refusal(path).find("program header entries of 8 bytes; a 32-bit ELF file's are 32"),
            std::string::npos)
      << refusal(path);
}

// An image cut short after its segments (a copy or a link interrupted)
// still runs, but its reports cannot name functions: the loader says so.
TEST(EmulatorLoad, WarnsWhenTheSymbolsAreMissing) {
  const std::string path = testImage("sleep.elf");
  REQUIRE_IMAGE(path);
  // The baseline: the whole image loads without warnings, so the one seen later comes from the
  // cut.
  EXPECT_TRUE(emu::ElfImage::load(path).warnings().empty());

  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf32_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // Becomes the file offset just past the last segment byte. The maximum is needed because program
  // headers need not follow the order of their data in the file.
  std::size_t end = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf32_Phdr program;
    std::memcpy(&program, bytes.data() + header.e_phoff + i * sizeof program, sizeof program);
    end = std::max<std::size_t>(end, program.p_offset + program.p_filesz);
  }
  const std::string cut = testing::TempDir() + "/cut-after-segments.elf";
  // The ELF header is copied unchanged, so it still refers to section headers that now lie beyond
  // the end of the file. That is how a cut file differs from a stripped one.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(end));
  const emu::ElfImage image = emu::ElfImage::load(cut);
  ASSERT_EQ(image.warnings().size(), 1U);
  EXPECT_EQ(image.warnings()[0], cut +
                                     ": no symbols (the file ends before its section headers: cut short?): "
                                     "reports will name addresses only");
  // Here the header announces no section headers at all, so the warning suggests stripping instead
  // of a cut.
  EXPECT_NE(emu::ElfImage::load(elfFile("bare.elf", {{0x08000000U, 64}})).warnings()[0].find("stripped?"),
            std::string::npos);
}

TEST(EmulatorLoad, StartsAnImageAtItsResetVector) {
  const std::string path = testImage("sleep.elf");
  REQUIRE_IMAGE(path);
  emu::ImageTarget target(sim::TargetOptions{}, path);
  EXPECT_EQ(target.kind(), "image");
  EXPECT_EQ(target.now(), 0U);
  // Half a millisecond past the fifth tick, so the short start-up before SysTick is armed cannot
  // change the count.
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
  // The constructor is what throws, so the target lives inside the try block and the lambda hands
  // out either the error text or "(loaded)".
  const std::string message = [&] {
    try {
      emu::ImageTarget target(options, path);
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
