// calcsim: runs the calculator firmware on the virtual board, either live in
// the terminal or through scenario files.
#include <exception>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "CommandLine.h"
#include "PlainLiveView.h"
#include "ScenarioFiles.h"
#include "Targets.h"

namespace {

int refuse(const std::string& message) {
  std::cerr << "calcsim: " << message << "\ntry 'calcsim --help'\n";
  return scenario::kRefused;
}

int runLive(const scenario::TargetFactory& makeTarget) {
  try {
    const auto target = makeTarget(sim::TargetOptions{});
    const int status = calcsim::runPlainLiveView(*target, calcsim::PlainLiveViewOptions{});
    if (target->halted()) std::cerr << "calcsim: the processor halted: " << target->haltReason() << '\n';
    return status;
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = calcsim::parseCommandLine(args);
  if (const auto* message = std::get_if<std::string>(&parsed)) return refuse(*message);
  const calcsim::AppOptions& options = std::get<calcsim::AppOptions>(parsed);

  if (options.mode == calcsim::AppOptions::Mode::Help) {
    std::cout << calcsim::usageText();
    return 0;
  }
  const auto factory = calcsim::makeTargetFactory(options);
  if (const auto* message = std::get_if<std::string>(&factory)) return refuse(*message);
  const scenario::TargetFactory& makeTarget = std::get<scenario::TargetFactory>(factory);

  if (options.mode == calcsim::AppOptions::Mode::Run) {
    return scenario::runScenarioFiles(options.files, makeTarget, scenario::RunSettings{options.trace},
                                      std::cout, std::cerr);
  }
  return runLive(makeTarget);
}
