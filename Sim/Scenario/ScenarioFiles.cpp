/*
 * Takes scenario files from path to exit code in two passes. The first reads and parses each file
 * and keeps either its scenario or a filled-in refusal; the second runs the scenarios one by one,
 * each on a target of its own, unless one was refused. Diagnostics go to one stream and summaries
 * to the other, and the same outcome is kept as a result per file. The highest exit code of the
 * files is returned, so the numeric order of the codes matters.
 */
#include "ScenarioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>

#include "RunTrace.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "Units.h"

namespace scenario {
namespace {

// Closes the descriptor on every way out of readFile(). It cannot be copied, as a copy would close
// the same descriptor twice.
struct FileCloser {
  int fd;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { ::close(fd); }
};

// Reads at most kMaxScenarioBytes (and one more, to tell a larger file).
// Only regular files: a device or a FIFO could block or never end.
std::optional<std::string> readFile(const std::string& path, std::string& problem) {
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of waiting, so the
  // type check below gets its turn.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  const FileCloser closer{fd};
  struct stat status {};
  // The type is asked of the open descriptor, not of the path, so it describes the very file that
  // is read.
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
  // A file of exactly 1048576 bytes goes round once more and ends at the read that returns 0; a
  // longer one leaves the loop and is refused.
  while (text.size() <= kMaxScenarioBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has taken nothing and is simply tried again.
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

// The scenario of a file, or the refusal already reported.
std::optional<Scenario> load(const std::string& path, const RunSettings& settings, std::ostream& out,
                             std::ostream& err, FileResult& result) {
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
  Scenario scenario = std::get<Scenario>(std::move(parsed));
  if (!settings.recording && !checksSomething(scenario)) {
    result = FileResult{path,
                        kRefused,
                        0,
                        "checks nothing: the file has no expect line (a run that only records a VCD, WAV or "
                        "trace needs none)",
                        false,
                        false,
                        0.0};
    err << path << ": " << result.message << '\n';
    out << path << ": refused, checks nothing\n";
    return std::nullopt;
  }
  return scenario;
}

FileResult run(const std::string& path, const Scenario& scenario, const TargetFactory& makeTarget,
               const RunSettings& settings, std::ostream& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  // Starts as a pass; the branches below only change what differs. The run flag stays true even
  // when the target throws, which sets it apart from a file that was refused.
  FileResult result{path, kPassed, 0, {}, true, false, 0.0};
  try {
    sim::TargetOptions options = scenario.options;
    // The file's own tick-start wins; the setting only fills in where the file gives none.
    if (!scenario.tickStartGiven && settings.tickStartMs) options.tickStartMs = *settings.tickStartMs;
    // The target is declared before the trace and the runner, which refer to it or to each other,
    // so it is destroyed after them.
    const std::unique_ptr<sim::Target> target = makeTarget(options);
    std::optional<RunTrace> trace;
    // A stream without a buffer drops what is written to it. It lets RunTrace work the same way
    // when only the listener wants the lines.
    static std::ostream discarded(nullptr);  // a trace only the listener reads
    if (settings.trace || settings.traceListener) {
      trace.emplace(settings.trace ? out : discarded, settings.traceDetail);
      if (settings.traceListener) trace->setListener(settings.traceListener);
    }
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
  // Taken after the try block, so a run that broke down has its time too.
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
    // Each file is loaded even after a refusal, so one call reports the problems of all of them.
    scenarios.push_back(load(paths[i], settings, out, err, files[i]));
    refused = refused || !scenarios.back();
  }
  int worst = kPassed;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (refused) {
      if (scenarios[i]) {
        // A file that was fine itself gets kRefused with the skipped flag, which is how the JUnit
        // report tells it from the file that caused this.
        files[i] = FileResult{paths[i], kRefused, 0, "not run: another file was refused", false, true, 0.0};
        out << paths[i] << ": not run, another file was refused\n";
      }
    } else {
      files[i] = run(paths[i], *scenarios[i], makeTarget, settings, out, err);
    }
    // With one failed file (1) and one that could not be run (3) the result is 3. An empty list of
    // paths gives kPassed.
    worst = std::max(worst, files[i].code);
  }
  if (results != nullptr) *results = std::move(files);
  return worst;
}

}  // namespace scenario
