#include "ScenarioFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The scenario of a file, or the refusal already reported.
std::optional<Scenario> load(const std::string& path, std::ostream& out, std::ostream& err,
                             FileResult& result) {
  std::string problem;
  const auto text = readFile(path, problem);
  if (!text) {
    result = FileResult{path, kRefused, 0, "cannot read the file: " + problem, false, false, 0.0};
    err << path << ": " << result.message << '\n';
    out << path << ": refused, cannot be read\n";
    return std::nullopt;
  }
  auto parsed = parseScenario(*text);
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    result = FileResult{path, kRefused, error->line, error->message, false, false, 0.0};
    err << path << ':' << error->line << ": " << error->message << '\n';
    out << path << ": refused, malformed at line " << error->line << '\n';
    return std::nullopt;
  }
  return std::get<Scenario>(std::move(parsed));
}

FileResult run(const std::string& path, const Scenario& scenario, const TargetFactory& makeTarget,
               const RunSettings& settings, std::ostream& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  FileResult result{path, kPassed, 0, {}, true, false, 0.0};
  try {
    const std::unique_ptr<sim::Target> target = makeTarget(scenario.options);
    std::optional<RunTrace> trace;
    if (settings.trace) trace.emplace(out, settings.traceDetail);
    ScenarioRunner runner(*target, trace ? &*trace : nullptr);
    const RunOutcome outcome = runner.run(scenario);
    if (!outcome.passed) {
      result.code = kFailed;
      result.line = outcome.line;
      result.message = outcome.message;
      err << path << ':' << outcome.line << ": " << outcome.message << '\n';
      out << path << ": failed at line " << outcome.line << " on " << target->kind() << '\n';
    } else {
      out << path << ": passed on " << target->kind() << ", " << outcome.expectations << " expectation"
          << (outcome.expectations == 1 ? "" : "s") << " in " << formatMs(target->now()) << " ms\n";
    }
  } catch (const std::exception& error) {
    result.code = kNotRun;
    result.message = std::string("the board could not be run: ") + error.what();
    err << path << ": " << result.message << '\n';
    out << path << ": not run\n";
  }
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace

int runScenarioFile(const std::string& path, const TargetFactory& makeTarget, const RunSettings& settings,
                    std::ostream& out, std::ostream& err) {
  return runScenarioFiles({path}, makeTarget, settings, out, err);
}

int runScenarioFiles(const std::vector<std::string>& paths, const TargetFactory& makeTarget,
                     const RunSettings& settings, std::ostream& out, std::ostream& err,
                     std::vector<FileResult>* results) {
  std::vector<FileResult> files(paths.size());
  std::vector<std::optional<Scenario>> scenarios;
  bool refused = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    scenarios.push_back(load(paths[i], out, err, files[i]));
    refused = refused || !scenarios.back();
  }
  int worst = kPassed;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (refused) {
      if (scenarios[i]) {
        files[i] = FileResult{paths[i], kRefused, 0, "not run: another file was refused", false, true, 0.0};
        out << paths[i] << ": not run, another file was refused\n";
      }
    } else {
      files[i] = run(paths[i], *scenarios[i], makeTarget, settings, out, err);
    }
    worst = std::max(worst, files[i].code);
  }
  if (results != nullptr) *results = std::move(files);
  return worst;
}

}  // namespace scenario
