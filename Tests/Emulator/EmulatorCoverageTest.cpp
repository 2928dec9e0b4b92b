// Coverage of an image: the LCOV records of a tiny image whose branches go
// a known number of times each way (EmulatorImages/branches.S).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Coverage.h"
#include "DebugInfo.h"
#include "ElfImage.h"
#include "EmulatorTestImages.h"
#include "ImageTarget.h"
#include "MemoryImage.h"

namespace {

using emulator_test::testImage;

// The record of the source file whose name ends with `name`.
std::string recordOf(const std::string& lcov, const std::string& name) {
  std::istringstream in(lcov);
  std::string line;
  std::string record;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("SF:", 0) == 0)
      inside = line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
    if (inside) record += line + "\n";
    if (line == "end_of_record") inside = false;
  }
  return record;
}

class ImageCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testImage("branches.elf");
    REQUIRE_IMAGE(path_);
    const emu::ElfImage image = emu::ElfImage::load(path_);
    code_.program(image.flash());
    debug_ = std::make_unique<emu::DebugInfo>(path_);
    coverage_ = std::make_unique<emu::Coverage>(*debug_, code_);
  }

  // Runs the image `times` times from power-on for 2 ms each.
  std::string run(int times) {
    for (int i = 0; i < times; ++i) {
      sim::TargetOptions options;
      options.tracer = coverage_.get();
      emu::ImageTarget target(options, path_);
      target.runUntil(2000);
      EXPECT_FALSE(target.halted()) << target.haltReason();
    }
    std::ostringstream out;
    coverage_->writeLcov(out);
    return out.str();
  }

  std::string path_;
  emu::MemoryImage code_;
  std::unique_ptr<emu::DebugInfo> debug_;
  std::unique_ptr<emu::Coverage> coverage_;
};

TEST_F(ImageCoverage, LinesAndBranchesCountWhatRanEachWay) {
  const std::string record = recordOf(run(1), "branches.S");
  ASSERT_FALSE(record.empty()) << run(0);
  const char* expected[] = {
      "DA:10,1",        // movs r0, #0: once
      "DA:13,3",        // adds: the loop's three passes
      "DA:15,3",        // bne again
      "BRDA:15,0,0,2",  // ... taken twice
      "BRDA:15,0,1,1",  // ... fallen through once
      "BRDA:16,0,0,0",  // cbz r0, never: never taken (r0 is 3)
      "BRDA:16,0,1,1",  // ... fallen through once
      "DA:19,1",        // addeq inside the IT block: its block ran
      "BRDA:20,0,0,1",  // beq.w done (32-bit): taken once
      "BRDA:20,0,1,0",  // ... never fallen through
      "DA:21,0",        // nop after it: never ran
      "DA:24,0",        // bne done after "never": never ran
      "BRDA:24,0,0,-",  // ... so neither way is known
      "BRDA:24,0,1,-", "DA:25,0", "BRF:8", "BRH:4",
  };
  for (const char* line : expected)
    EXPECT_NE(record.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << record;
  // The IT block's condition is no branch record.
  EXPECT_EQ(record.find("BRDA:19,"), std::string::npos) << record;
  EXPECT_EQ(record.find("BRDA:18,"), std::string::npos) << record;
}

TEST_F(ImageCoverage, CountsAddUpOverRunsAndFunctionsCountTheirEntries) {
  const std::string lcov = run(3);
  const std::string record = recordOf(lcov, "branches.S");
  EXPECT_NE(record.find("DA:13,9\n"), std::string::npos) << record;
  EXPECT_NE(record.find("BRDA:15,0,0,6\n"), std::string::npos) << record;
  const std::string startup = recordOf(lcov, "startup.c");
  EXPECT_NE(startup.find("FN:"), std::string::npos) << startup;
  EXPECT_NE(startup.find("FNDA:3,Reset_Handler\n"), std::string::npos) << startup;
  EXPECT_NE(startup.find("FNDA:0,Default_Handler\n"), std::string::npos) << startup;
}

TEST(ConditionalBranch, EncodingsGiveTheirTargets) {
  struct Case {
    std::uint16_t first, second;
    std::uint32_t address;
    bool branch;
    std::uint32_t target, next;
  };
  const Case cases[] = {
      {0xD1FB, 0, 0x1000, true, 0x0FFA, 0x1002},       // bne -10
      {0xD003, 0, 0x1000, true, 0x100A, 0x1002},       // beq +6
      {0xB118, 0, 0x1000, true, 0x100A, 0x1002},       // cbz r0, +6
      {0xB940, 0, 0x1000, true, 0x1014, 0x1002},       // cbnz r0, +16
      {0xF000, 0x8004, 0x1000, true, 0x100C, 0x1004},  // beq.w +8
      {0xF47F, 0xAFFE, 0x1000, true, 0x1000, 0x1004},  // bne.w -4
      {0xE7FE, 0, 0x1000, false, 0, 0},                // b . (unconditional)
      {0xF000, 0xF800, 0x1000, false, 0, 0},           // bl
      {0xDF01, 0, 0x1000, false, 0, 0},                // svc 1
  };
  for (const Case& c : cases) {
    emu::Coverage::Branch branch;
    EXPECT_EQ(emu::Coverage::decodeBranch(c.first, c.second, c.address, branch), c.branch)
        << std::hex << c.first;
    if (c.branch) {
      EXPECT_EQ(branch.target, c.target) << std::hex << c.first;
      EXPECT_EQ(branch.next, c.next) << std::hex << c.first;
    }
  }
}

}  // namespace
