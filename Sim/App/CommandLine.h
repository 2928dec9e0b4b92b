// calcsim's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calcsim {

struct AppOptions {
  enum class Mode { Live, Run, Help, Version, Web };
  Mode mode = Mode::Live;
  std::string image;               // flash image (ELF) to run in the emulator; empty: the host build
  bool trace = false;              // with Run
  bool traceEveryMs = false;       // with trace: every change of the display, not only settled ones
  std::string junit;               // with Run: JUnit XML report to write; empty: none
  bool stats = false;              // with --image: the image's statistics after each run
  std::string vcd;                 // pin trace to record (VCD); empty: none
  std::string wav;                 // buzzer audio to record (WAV); empty: none
  std::string gdb;                 // with --image: GDB server at [ADDR:]PORT; empty: none
  std::vector<std::string> files;  // with Run
  std::optional<std::uint32_t> tickStartMs;  // the millisecond counter's start (--tick-start)
  std::string web;                           // with Web: "[ADDR:]PORT" to serve the page on
  std::string snapshot;                      // with Run: the board's picture (SVG) to write at the end
  std::string coverage;                      // with --image: LCOV tracefile to write; empty: none
  std::string profile;                       // with --image: collapsed stacks to write; empty: none
  std::string perfetto;                      // with --image: trace-event JSON to write; empty: none
  // With --image: the history for going back, in MiB (--history MB); with
  // --gdb and no --history, kDefaultHistoryMb.
  std::optional<std::uint32_t> historyMb;
  static constexpr std::uint32_t kDefaultHistoryMb = 256;
};

// The options, or a message saying what is wrong with the command line.
std::variant<AppOptions, std::string> parseCommandLine(const std::vector<std::string>& args);

const char* usageText();

// Why the files the options name cannot be written safely: an output that is
// also an input (a scenario file, the image) or two outputs on one file.
// Empty when they can. Checked before anything is written.
std::string outputPathProblem(const AppOptions& options);

}  // namespace calcsim
