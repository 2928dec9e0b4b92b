// calcsim's command line.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace calcsim {

struct AppOptions {
  enum class Mode { Live, Run, Help };
  Mode mode = Mode::Live;
  std::string image;               // flash image (ELF) to run in the emulator; empty: the host build
  bool trace = false;              // with Run
  bool stats = false;              // with --image: the image's statistics after each run
  std::string vcd;                 // pin trace to record (VCD); empty: none
  std::string wav;                 // buzzer audio to record (WAV); empty: none
  std::string gdb;                 // with --image: GDB server at [ADDR:]PORT; empty: none
  std::vector<std::string> files;  // with Run
};

// The options, or a message saying what is wrong with the command line.
std::variant<AppOptions, std::string> parseCommandLine(const std::vector<std::string>& args);

const char* usageText();

}  // namespace calcsim
