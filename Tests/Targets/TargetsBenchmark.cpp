// Figures, not a test: simulated seconds per wall second of both targets on
// the same long run (every scenario file, one after the other, each from
// power-on), in one run of this program.
//   targets_benchmark [ELF]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostTarget.h"
#include "ImageTarget.h"
#include "ScenarioFiles.h"
#include "Target.h"

namespace {

struct Figures {
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // of this process: the figure other programs on the machine do not slow
  bool allPassed = true;
};

// Runs every file on fresh targets of `factory`; the simulated time is what
// each file's summary line reports ("... in 21220 ms").
Figures measure(const std::vector<std::string>& files, const scenario::TargetFactory& factory) {
  Figures figures;
  for (const std::string& file : files) {
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const int result = scenario::runScenarioFile(file, factory, scenario::RunSettings{}, out, err);
    figures.cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    figures.wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.allPassed = figures.allPassed && result == scenario::kPassed;
    const std::string summary = out.str();
    const auto in = summary.rfind(" in ");
    if (in != std::string::npos) figures.simulatedSeconds += std::stod(summary.substr(in + 4)) / 1000.0;
  }
  return figures;
}

void print(const char* kind, const Figures& figures) {
  const auto ratio = [&figures](double seconds) {
    return seconds > 0 ? figures.simulatedSeconds / seconds : 0.0;
  };
  std::printf(
      "%-6s %6.1f s simulated in %7.3f s of wall time: %7.1f simulated seconds per wall second "
      "(%.1f per second of processor time)%s\n",
      kind, figures.simulatedSeconds, figures.wallSeconds, ratio(figures.wallSeconds),
      ratio(figures.cpuSeconds), figures.allPassed ? "" : " (a scenario failed)");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string elf = argc > 1 ? argv[1] : CALC_FIRMWARE_ELF;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(CALC_SCENARIO_DIR)) {
    if (entry.path().extension() == ".scn") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::printf("%zu scenario files from %s\n", files.size(), CALC_SCENARIO_DIR);
  print("host",
        measure(files, [](const sim::TargetOptions& options) { return host::makeHostTarget(options); }));
  if (std::filesystem::exists(elf)) {
    print("image", measure(files, [&elf](const sim::TargetOptions& options) {
            return emu::makeImageTarget(options, elf);
          }));
  } else {
    std::printf("image: no flash image at %s\n", elf.c_str());
  }
  return 0;
}
