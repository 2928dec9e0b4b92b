#include "CommandLine.h"

namespace calcsim {

const char* usageText() {
  return R"(usage: calcsim [--image ELF] [--trace] run FILE...
       calcsim [--image ELF]
       calcsim --help

Runs the calculator firmware on the virtual board.

commands:
  run FILE...   run scenario files (.scn), each from power-on, checking their
                expectations; one summary line per file
  (none)        the live calculator in this terminal, at real-time pace

options:
  --image ELF   run the flash image in the chip emulator instead of the
                firmware built for this computer
  --trace       with run: print what the display shows (sampled every ms)
                and the beeps, with their times
  -h, --help    show this help

exit status of run (the worst over all files):
  0 every expectation held   1 an expectation failed
  2 a file is malformed or cannot be read, or the command line is wrong
  3 the board could not be run

live keys:
  0-9  press S0-S9          a-f  press S15-S10 (a = S15 ... f = S10)
  Enter  press S12          Backspace  press S11
  Shift (A-F, and )!@#$%^&*( for 0-9): a long press
  [ ]  turn RES2 down/up    { }  turn RES1 down/up    q  quit
)";
}

std::variant<AppOptions, std::string> parseCommandLine(const std::vector<std::string>& args) {
  AppOptions options;
  bool command = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (isOption) {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "-h" || arg == "--help") {
        options.mode = AppOptions::Mode::Help;
        return options;
      } else if (arg == "--trace") {
        options.trace = true;
      } else if (arg == "--image" || arg.rfind("--image=", 0) == 0) {
        const bool separate = arg == "--image";
        if (separate && i + 1 == args.size()) return std::string("--image needs the path of an ELF file");
        options.image = separate ? args[++i] : arg.substr(8);
        if (options.image.empty()) return std::string("--image needs the path of an ELF file");
      } else {
        return "unknown option '" + arg + "'";
      }
      continue;
    }
    if (!command) {
      if (arg != "run") return "unknown command '" + arg + "' (to run scenario files: calcsim run FILE...)";
      command = true;
      options.mode = AppOptions::Mode::Run;
      continue;
    }
    options.files.push_back(arg);
  }
  if (options.mode == AppOptions::Mode::Run && options.files.empty()) {
    return std::string("run needs at least one scenario file");
  }
  if (options.mode == AppOptions::Mode::Live && options.trace) {
    return std::string("--trace goes with run (calcsim --trace run FILE...)");
  }
  return options;
}

}  // namespace calcsim
