// calcsim: runs the calculator firmware on the virtual board, either live in
// the terminal or through scenario files.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CommandLine.h"
#include "ScenarioFiles.h"
#include "Targets.h"
#include "TerminalUi.h"

namespace {

int refuse(const std::string& message) {
  std::cerr << "calcsim: " << message << "\ntry 'calcsim --help'\n";
  return scenario::kRefused;
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

int runLive(const scenario::TargetFactory& makeTarget, const calcsim::AppOptions& options) {
  try {
    sim::TargetOptions targetOptions;
    targetOptions.tickStartMs = options.tickStartMs.value_or(0);
    const auto target = makeTarget(targetOptions);
    sim::TerminalUiOptions view;
    for (const std::string& file : {options.vcd, options.wav}) {
      if (!file.empty()) view.note += (view.note.empty() ? "recording " : ", ") + fileName(file);
    }
    return sim::runTerminalUi(*target, view);
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}

int runCommand(const std::vector<std::string>& args) {
  const auto parsed = calcsim::parseCommandLine(args);
  if (const auto* message = std::get_if<std::string>(&parsed)) return refuse(*message);
  const calcsim::AppOptions& options = std::get<calcsim::AppOptions>(parsed);

  if (options.mode == calcsim::AppOptions::Mode::Help) {
    std::cout << calcsim::usageText();
    return 0;
  }
  if (const std::string problem = calcsim::outputPathProblem(options); !problem.empty())
    return refuse(problem);
  const auto recordingFailed = std::make_shared<bool>(false);
  const auto factory = calcsim::makeTargetFactory(options, recordingFailed);
  if (const auto* message = std::get_if<std::string>(&factory)) {
    std::cerr << "calcsim: " << *message << '\n';
    return scenario::kRefused;
  }
  const scenario::TargetFactory& makeTarget = std::get<scenario::TargetFactory>(factory);

  scenario::RunSettings settings;
  settings.trace = options.trace;
  settings.recording = options.trace || !options.vcd.empty() || !options.wav.empty();
  settings.tickStartMs = options.tickStartMs;
  int code = options.mode == calcsim::AppOptions::Mode::Run
                 ? scenario::runScenarioFiles(options.files, makeTarget, settings, std::cout, std::cerr)
                 : runLive(makeTarget, options);
  // A recording that could not be completed is not a successful run, nor
  // is a trace or summary lost on a full disk or a closed pipe.
  if (*recordingFailed) code = std::max(code, int{scenario::kNotRun});
  if (!std::cout.flush()) {
    std::cerr << "calcsim: could not write the standard output completely\n";
    code = std::max(code, int{scenario::kNotRun});
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return runCommand(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}
