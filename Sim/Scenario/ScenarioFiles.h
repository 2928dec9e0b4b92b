// Runs scenario files one after another, each on a fresh target, and
// reports each with one summary line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RunTrace.h"
#include "Target.h"

namespace scenario {

// Exit codes of a run; with several files the worst one counts.
enum ExitCode : int {
  kPassed = 0,
  kFailed = 1,   // an expectation did not hold
  kRefused = 2,  // the file is malformed or cannot be read
  kNotRun = 3,   // the board could not be run (the target failed to start or broke down)
};

using TargetFactory = std::function<std::unique_ptr<sim::Target>(const sim::TargetOptions&)>;

struct RunSettings {
  bool trace = false;  // print each run's trace on `out`
  TraceDetail traceDetail = TraceDetail::Settled;
  bool recording = false;                    // the run records (trace, VCD, WAV): a file may check nothing
  std::optional<std::uint32_t> tickStartMs;  // for files without a tick-start line of their own
  // Each run's trace lines (time, text) also go here, traced or not.
  std::function<void(board::TimeUs, const std::string&)> traceListener;
};

// What became of one file.
struct FileResult {
  std::string path;
  int code = kPassed;
  int line = 0;          // of the failure or the malformed line; 0 when none
  std::string message;   // the diagnostic without "FILE:LINE: "; empty when passed
  bool run = false;      // false: refused, or not run because another file was refused
  bool skipped = false;  // not run because another file was refused
  double wallSeconds = 0.0;
};

// The largest scenario file read; a larger one is refused.
inline constexpr std::size_t kMaxScenarioBytes = 1024 * 1024;

// Summaries (and traces) go to `out`, diagnostics ("FILE:LINE: ...") to `err`.
int runScenarioFile(const std::string& path, const TargetFactory& makeTarget, const RunSettings& settings,
                    std::ostream& out, std::ostream& err);
// Reads and checks every file first: when one is malformed or cannot be
// read, none runs. `results` (if given) receives one entry per file.
int runScenarioFiles(const std::vector<std::string>& paths, const TargetFactory& makeTarget,
                     const RunSettings& settings, std::ostream& out, std::ostream& err,
                     std::vector<FileResult>* results = nullptr);

}  // namespace scenario
