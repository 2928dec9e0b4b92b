// calcsim: runs the calculator firmware on the virtual board, either live in
// the terminal or through scenario files.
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
#include "WebUi.h"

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
    const auto target = makeTarget(sim::TargetOptions{});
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

int runWeb(const scenario::TargetFactory& makeTarget, const calcsim::AppOptions& options) {
  const web::WebAddress address = web::parseWebAddress(options.web);
  if (!address.error.empty()) return refuse(address.error);
  try {
    const auto target = makeTarget(sim::TargetOptions{});
    web::WebUiOptions view;
    view.address = address.address;
    view.port = address.port;
    return web::runWebUi(*target, view, std::cout);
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
  const auto recordingFailed = std::make_shared<bool>(false);
  const auto factory = calcsim::makeTargetFactory(options, recordingFailed);
  if (const auto* message = std::get_if<std::string>(&factory)) return refuse(*message);
  const scenario::TargetFactory& makeTarget = std::get<scenario::TargetFactory>(factory);

  const int code =
      options.mode == calcsim::AppOptions::Mode::Run
          ? scenario::runScenarioFiles(options.files, makeTarget, scenario::RunSettings{options.trace},
                                       std::cout, std::cerr)
      : options.mode == calcsim::AppOptions::Mode::Web ? runWeb(makeTarget, options)
                                                       : runLive(makeTarget, options);
  // A recording that could not be completed is not a successful run.
  return code == 0 && *recordingFailed ? scenario::kNotRun : code;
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
