// calcsim: runs the calculator firmware on the virtual board, either live in
// the terminal or through scenario files.
#include <algorithm>
#include <boost/version.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CommandLine.h"
#include "ExecutionOutputs.h"
#include "JUnitReport.h"
#include "LibraryVersions.h"
#include "ScenarioFiles.h"
#include "Targets.h"
#include "TerminalUi.h"
#include "Version.h"
#include "WebUi.h"

namespace {

int refuse(const std::string& message) {
  std::cerr << "calcsim: " << message << "\ntry 'calcsim --help'\n";
  return scenario::kRefused;
}

// The libraries calcsim runs with, one a line: Unicorn as loaded now.
std::string libraryVersions() {
  std::string text;
  text += "Unicorn " + emu::unicornVersion() + "\n";
  // BOOST_VERSION packs major, minor and patch into one number: 102304 would read 1.23.4.
  text += "Boost " + std::to_string(BOOST_VERSION / 100000) + "." +
          std::to_string(BOOST_VERSION / 100 % 1000) + "." + std::to_string(BOOST_VERSION % 100) + "\n";
  text += "libelf " + emu::elfutilsVersion() + "\n";
  return text;
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Plays one live session and returns its exit code. A std::exception from building or running the
// target becomes kNotRun after its message is printed.
int runLive(const scenario::TargetFactory& makeTarget, const calcsim::AppOptions& options) {
  try {
    const auto started = std::chrono::steady_clock::now();
    board::TimeUs virtualTime = 0;
    int code = 0;
    {
      // The inner scope ends the target before the summary below: its destructor finishes the
      // recordings and prints the statistics that the summary calls the line above.
      sim::TargetOptions targetOptions;
      targetOptions.tickStartMs = options.tickStartMs.value_or(0);
      const auto target = makeTarget(targetOptions);
      terminal::TerminalUiOptions view;
      for (const std::string& file : {options.vcd, options.wav}) {
        // Recording to out/a.vcd and b.wav gives the note "recording a.vcd, b.wav".
        if (!file.empty()) view.note += (view.note.empty() ? "recording " : ", ") + fileName(file);
      }
      code = terminal::runTerminalUi(*target, view);
      // Kept because the target no longer exists when the summary is printed.
      virtualTime = target->now();
      // A processor that halted is a run that did not go as it should.
      if (code == 0 && target->halted()) code = scenario::kNotRun;
    }
    if (options.stats) {
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      // Virtual time is in microseconds, hence the division by 1e6; wall time also covers building
      // and destroying the target.
      std::printf(
          "Live session: %.3f s of virtual time in %.3f s of wall time (paced by the live view); the "
          "emulation line above counts only the wall time spent emulating\n",
          static_cast<double>(virtualTime) / 1e6, wall);
    }
    return code;
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}

int runFiles(const scenario::TargetFactory& makeTarget, const calcsim::AppOptions& options,
             calcsim::ExecutionOutputs* outputs) {
  std::ofstream junit;
  if (!options.junit.empty()) {
    // Opened before any scenario runs, so an unwritable path is refused at once instead of after a
    // long run. An existing report is emptied here.
    junit.open(options.junit, std::ios::binary | std::ios::trunc);
    if (!junit) return refuse(options.junit + ": cannot write the JUnit report: " + std::strerror(errno));
  }
  scenario::RunSettings settings;
  settings.trace = options.trace;
  settings.traceDetail =
      options.traceEveryMs ? scenario::TraceDetail::EveryMs : scenario::TraceDetail::Settled;
  settings.recording = options.trace || !options.vcd.empty() || !options.wav.empty();
  // Passed on as an optional, unlike in the live and web sessions, which replace an absent value
  // with 0.
  settings.tickStartMs = options.tickStartMs;
  // The listener keeps a raw pointer to outputs, which runCommand owns until after this function
  // returns.
  if (outputs != nullptr && !options.perfetto.empty())
    settings.traceListener = [outputs](board::TimeUs time, const std::string& text) {
      outputs->traced(time, text);
    };
  std::vector<scenario::FileResult> results;
  int code = scenario::runScenarioFiles(options.files, makeTarget, settings, std::cout, std::cerr, &results);
  if (!options.junit.empty()) {
    scenario::writeJUnitReport(
        junit, std::string("calcsim run on ") + (options.image.empty() ? "host" : "image"), results);
    // Buffered text may reach the disk only on close, so the stream is tested after it; max keeps
    // a larger code from the scenarios.
    junit.close();
    if (!junit) {
      std::cerr << "calcsim: " << options.junit << ": the JUnit report could not be written\n";
      code = std::max(code, static_cast<int>(scenario::kNotRun));
    }
  }
  return code;
}

int runWeb(const scenario::TargetFactory& makeTarget, const calcsim::AppOptions& options) {
  const web::WebAddress address = web::parseWebAddress(options.web);
  // A bad address is refused before a target, and with it any recording, is created.
  if (!address.error.empty()) return refuse(address.error);
  try {
    sim::TargetOptions targetOptions;
    targetOptions.tickStartMs = options.tickStartMs.value_or(0);
    // Destroyed on leaving the try block, so recordings are finished, and a failure flagged,
    // before runCommand reads the flag.
    const auto target = makeTarget(targetOptions);
    web::WebUiOptions view;
    view.address = address.address;
    view.port = address.port;
    return web::runWebUi(*target, view, std::cout);
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}

// Takes a command from its arguments to an exit code: parse, answer help or version, check the
// output paths, build outputs and factory, run the mode, then raise the code for losses found
// afterwards. Codes are combined with max, so a later step never lowers the code of the run.
int runCommand(const std::vector<std::string>& args) {
  const auto parsed = calcsim::parseCommandLine(args);
  if (const auto* message = std::get_if<std::string>(&parsed)) return refuse(*message);
  const calcsim::AppOptions& options = std::get<calcsim::AppOptions>(parsed);

  if (options.mode == calcsim::AppOptions::Mode::Help) {
    std::cout << calcsim::usageText();
    return 0;
  }
  if (options.mode == calcsim::AppOptions::Mode::Version) {
    std::cout << "calcsim " << calcsim::version() << '\n' << libraryVersions();
    return 0;
  }
  if (const std::string problem = calcsim::outputPathProblem(options); !problem.empty())
    return refuse(problem);
  const auto recordingFailed = std::make_shared<bool>(false);
  // Coverage and profiles outlive every target they follow.
  calcsim::ExecutionOutputs* outputs = nullptr;
  // Stays null without an image or when create throws; the pointer passed on is then null too, and
  // no run is followed.
  std::unique_ptr<calcsim::ExecutionOutputs> ownedOutputs;
  if (!options.image.empty()) {
    try {
      ownedOutputs = calcsim::ExecutionOutputs::create(options);
      outputs = ownedOutputs.get();
    } catch (const std::exception&) {
      // makeTargetFactory says what is wrong with the file.
    }
  }
  const auto factory = calcsim::makeTargetFactory(options, recordingFailed, outputs);
  if (const auto* message = std::get_if<std::string>(&factory)) {
    std::cerr << "calcsim: " << *message << '\n';
    return scenario::kRefused;
  }
  const scenario::TargetFactory& makeTarget = std::get<scenario::TargetFactory>(factory);

  int code = options.mode == calcsim::AppOptions::Mode::Run   ? runFiles(makeTarget, options, outputs)
             : options.mode == calcsim::AppOptions::Mode::Web ? runWeb(makeTarget, options)
                                                              : runLive(makeTarget, options);
  // A recording that could not be completed is not a successful run, nor
  // is a trace or summary lost on a full disk or a closed pipe.
  if (*recordingFailed) code = std::max(code, int{scenario::kNotRun});
  // finish is handed standard output, so it has to come before the final flush.
  if (outputs != nullptr && !outputs->finish(std::cout, std::cerr))
    code = std::max(code, int{scenario::kNotRun});
  // Stream errors are sticky, so this last flush also reveals a write that failed earlier in the
  // command.
  if (!std::cout.flush()) {
    std::cerr << "calcsim: could not write the standard output completely\n";
    code = std::max(code, int{scenario::kNotRun});
  }
  return code;
}

}  // namespace

// The program name is skipped. A std::exception that escapes runCommand ends as kNotRun with a
// message rather than in std::terminate.
int main(int argc, char** argv) {
  try {
    return runCommand(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "calcsim: " << error.what() << '\n';
    return scenario::kNotRun;
  }
}
