#include "ScenarioFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "RunTrace.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "Units.h"

namespace scenario {
namespace {

std::optional<std::string> readFile(const std::string& path, std::string& problem) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    problem = "is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    problem = "read error";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

int runScenarioFile(const std::string& path, const TargetFactory& makeTarget, const RunSettings& settings,
                    std::ostream& out, std::ostream& err) {
  std::string problem;
  const auto text = readFile(path, problem);
  if (!text) {
    err << path << ": cannot read the file: " << problem << '\n';
    out << path << ": refused, cannot be read\n";
    return kRefused;
  }
  auto parsed = parseScenario(*text);
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    err << path << ':' << error->line << ": " << error->message << '\n';
    out << path << ": refused, malformed at line " << error->line << '\n';
    return kRefused;
  }
  const Scenario& scenario = std::get<Scenario>(parsed);

  try {
    const std::unique_ptr<sim::Target> target = makeTarget(scenario.options);
    std::optional<RunTrace> trace;
    if (settings.trace) trace.emplace(out);
    ScenarioRunner runner(*target, trace ? &*trace : nullptr);
    const RunOutcome outcome = runner.run(scenario);
    if (!outcome.passed) {
      err << path << ':' << outcome.line << ": " << outcome.message << '\n';
      out << path << ": failed at line " << outcome.line << " on " << target->kind() << '\n';
      return kFailed;
    }
    out << path << ": passed on " << target->kind() << ", " << outcome.expectations << " expectation"
        << (outcome.expectations == 1 ? "" : "s") << " in " << formatMs(target->now()) << " ms\n";
    return kPassed;
  } catch (const std::exception& error) {
    err << path << ": the board could not be run: " << error.what() << '\n';
    out << path << ": not run\n";
    return kNotRun;
  }
}

int runScenarioFiles(const std::vector<std::string>& paths, const TargetFactory& makeTarget,
                     const RunSettings& settings, std::ostream& out, std::ostream& err) {
  int worst = kPassed;
  for (const std::string& path : paths) {
    worst = std::max(worst, runScenarioFile(path, makeTarget, settings, out, err));
  }
  return worst;
}

}  // namespace scenario
