// What calcsim writes from following the flash image as it runs: coverage
// (--coverage), the cycle profile (--profile) and the trace-event timeline
// (--perfetto), gathered over every run of the command and written at its
// end.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "BoardTypes.h"
#include "CommandLine.h"

namespace emu {
class ExecutionTracer;
}  // namespace emu

namespace calcsim {

class ExecutionOutputs {
 public:
  // Null when the options ask for none of them. Throws std::runtime_error
  // when the image cannot be read.
  static std::unique_ptr<ExecutionOutputs> create(const AppOptions& options);
  ~ExecutionOutputs();
  ExecutionOutputs(const ExecutionOutputs&) = delete;
  ExecutionOutputs& operator=(const ExecutionOutputs&) = delete;

  // The tracer of the next run, named `label` in the timeline.
  emu::ExecutionTracer* startRun(const std::string& label);
  // A line of a run's trace (an input, a display, a beep).
  void traced(board::TimeUs time, const std::string& text);
  // Writes the files; prints the costliest functions on `out` with a
  // profile. False (with a message on `err`) when a file cannot be written.
  bool finish(std::ostream& out, std::ostream& err);

 private:
  struct Parts;
  explicit ExecutionOutputs(const AppOptions& options);
  AppOptions options_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace calcsim
