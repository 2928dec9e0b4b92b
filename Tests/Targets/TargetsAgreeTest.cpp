// The two targets run the same firmware on the same chip model: every
// scenario file gives the same settled displays and the same beeps on the
// host build and on the flash image, each beep starting within 1 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostTarget.h"
#include "ImageTarget.h"
#include "ScenarioFiles.h"
#include "Target.h"

namespace {

// A display shown at least this long is settled; shorter ones are the
// moments in which the digits are rewritten one after the other.
constexpr double kSettledMs = 2.0;

struct Beep {
  double startMs;
  std::string tone;
};

struct Account {
  std::vector<std::string> displays;  // settled, in order
  std::vector<Beep> beeps;
  bool halted = false;
};

// Reads a run's trace: "   1005.000 ms  display \"   h\"", "... beep 499.75 Hz".
Account readTrace(const std::string& trace, double endMs) {
  Account account;
  std::istringstream lines(trace);
  std::string line;
  std::string pending;
  double pendingSince = 0;
  bool havePending = false;
  const auto settle = [&](double until) {
    if (havePending && until - pendingSince >= kSettledMs &&
        (account.displays.empty() || account.displays.back() != pending)) {
      account.displays.push_back(pending);
    }
  };
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double ms = 0;
    std::string unit, what;
    if (!(fields >> ms >> unit >> what) || unit != "ms") continue;
    std::string rest;
    std::getline(fields, rest);
    if (what == "display") {
      settle(ms);
      pending = rest;
      pendingSince = ms;
      havePending = true;
    } else if (what == "beep" && rest.rfind(" ends", 0) != 0) {
      account.beeps.push_back({ms, rest});
    } else if (what.rfind("halted", 0) == 0) {
      account.halted = true;
    }
  }
  settle(endMs);
  return account;
}

Account run(const std::string& file, const scenario::TargetFactory& factory, std::string& summary) {
  std::ostringstream out, err;
  scenario::RunSettings settings;
  settings.trace = true;
  scenario::runScenarioFile(file, factory, settings, out, err);
  const std::string text = out.str();
  summary = text.substr(text.rfind('\n', text.size() - 2) + 1) + err.str();
  return readTrace(text, 1e12);
}

std::vector<std::string> scenarioFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(CALC_SCENARIO_DIR)) {
    if (entry.path().extension() == ".scn") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class TargetsAgree : public ::testing::TestWithParam<std::string> {};

TEST_P(TargetsAgree, TheScenarioShowsTheSameDisplaysAndBeepsOnBothTargets) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers watch the host firmware (scenario.host.*); the image's
  // runs belong to the plain build, where the emulator runs ten times faster.
  GTEST_SKIP() << "the flash image runs in the build without sanitizers";
#endif
  if (!std::filesystem::exists(CALC_FIRMWARE_ELF)) GTEST_SKIP() << "no flash image at " << CALC_FIRMWARE_ELF;
  const scenario::TargetFactory host = [](const sim::TargetOptions& options) {
    return host::makeHostTarget(options);
  };
  const scenario::TargetFactory image = [](const sim::TargetOptions& options) {
    return emu::makeImageTarget(options, CALC_FIRMWARE_ELF);
  };
  const std::string& file = GetParam();
  {
    std::string hostSummary, imageSummary;
    const Account onHost = run(file, host, hostSummary);
    const Account onImage = run(file, image, imageSummary);
    EXPECT_NE(hostSummary.find("passed on host"), std::string::npos) << hostSummary;
    EXPECT_NE(imageSummary.find("passed on image"), std::string::npos) << imageSummary;
    EXPECT_EQ(onHost.displays, onImage.displays);
    EXPECT_EQ(onHost.halted, onImage.halted);
    ASSERT_EQ(onHost.beeps.size(), onImage.beeps.size());
    for (std::size_t i = 0; i < onHost.beeps.size(); ++i) {
      EXPECT_EQ(onHost.beeps[i].tone, onImage.beeps[i].tone) << "beep " << i;
      EXPECT_LE(std::fabs(onHost.beeps[i].startMs - onImage.beeps[i].startMs), 1.0)
          << "beep " << i << " starts at " << onHost.beeps[i].startMs << " ms on the host, "
          << onImage.beeps[i].startMs << " ms on the image";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TargetsAgree, ::testing::ValuesIn(scenarioFiles()), [](const auto& test) {
  std::string name = std::filesystem::path(test.param).stem().string();
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
