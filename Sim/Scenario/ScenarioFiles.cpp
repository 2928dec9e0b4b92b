#include "ScenarioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "RunTrace.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "Units.h"

namespace scenario {
namespace {

struct FileCloser {
  int fd;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { ::close(fd); }
};

// Reads at most kMaxScenarioBytes (and one more, to tell a larger file).
// Only regular files: a device or a FIFO could block or never end.
std::optional<std::string> readFile(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  const FileCloser closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(status.st_mode)) {
    problem = "is a directory";
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    problem = "not a regular file (a device, a FIFO or a socket is not read)";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (text.size() <= kMaxScenarioBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = std::string("read error: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  problem = "larger than the " + std::to_string(kMaxScenarioBytes / 1024) + " KiB a scenario file may have";
  return std::nullopt;
}

bool checksSomething(const Scenario& scenario) {
  for (const Step& step : scenario.steps) {
    if (!std::holds_alternative<AdvanceTo>(step.action) && !std::holds_alternative<Press>(step.action) &&
        !std::holds_alternative<Release>(step.action) &&
        !std::holds_alternative<SetKnobPosition>(step.action) &&
        !std::holds_alternative<SetKnobRaw>(step.action)) {
      return true;
    }
  }
  return false;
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
  if (!settings.recording && !checksSomething(scenario)) {
    err << path
        << ": checks nothing: the file has no expect line (a run that only records a VCD, WAV or "
           "trace needs none)\n";
    out << path << ": refused, checks nothing\n";
    return kRefused;
  }

  try {
    sim::TargetOptions options = scenario.options;
    if (!scenario.tickStartGiven && settings.tickStartMs) options.tickStartMs = *settings.tickStartMs;
    const std::unique_ptr<sim::Target> target = makeTarget(options);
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
