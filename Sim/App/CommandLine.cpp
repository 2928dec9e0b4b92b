#include "CommandLine.h"

namespace calcsim {

const char* usageText() {
  return R"(usage: calcsim [--image ELF [--stats] [--gdb [ADDR:]PORT]] [--vcd FILE] [--wav FILE] [--trace] run FILE...
       calcsim [--image ELF [--stats] [--gdb [ADDR:]PORT]] [--vcd FILE] [--wav FILE]
       calcsim --help

Runs the calculator firmware on the virtual board.

commands:
  run FILE...   run scenario files (.scn), each from power-on, checking their
                expectations; one summary line per file
  (none)        the live calculator in this terminal, at real-time pace
                (full screen: the display, knobs, keypad and buzzer)

options:
  --image ELF   run the flash image in the chip emulator instead of the
                firmware built for this computer
  --stats       with --image: after each run, print the service tick's cost in
                cycles (min, median, max; share of the 1 ms budget) and the
                emulation speed
  --gdb [ADDR:]PORT
                with --image: a GDB server (target remote ADDR:PORT) on
                127.0.0.1 unless ADDR is given; port 0 takes a free one. The
                processor is held before its first instruction until the
                debugger resumes it; virtual time stands still while held
  --trace       with run: print what the display shows (sampled every ms)
                and the beeps, with their times
  --vcd FILE    record every pin the firmware drives or reads, the buzzer
                and the knobs as a Value Change Dump (for GTKWave)
  --wav FILE    record the buzzer's sound (44.1 kHz, 16-bit mono WAV)
                (with run, --vcd and --wav record a single scenario file)
  -h, --help    show this help

exit status of run (the worst over all files):
  0 every expectation held   1 an expectation failed
  2 a file is malformed or cannot be read, or the command line is wrong
  3 the board could not be run

live keys:
  0-9  press S0-S9          a-f  press S15-S10 (a = S15 ... f = S10)
  A-F, or h then a key: hold it past the long-press time
  Enter or =  equals        Backspace  clear
  + - * / & | ^  the operator of the current mode (held where the mode wants it)
  [ ] or arrows  turn RES2  { }  turn RES1
  space  pause              s  speed 1x, 10x, fastest       q  quit
)";
}

namespace {

// "vcd" or "wav" for the recording options (--vcd FILE, --vcd=FILE), else null.
const char* fileOption(const std::string& arg) {
  for (const char* name : {"vcd", "wav"}) {
    const std::string option = std::string("--") + name;
    if (arg == option || arg.rfind(option + "=", 0) == 0) return name;
  }
  return nullptr;
}

}  // namespace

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
      } else if (arg == "--stats") {
        options.stats = true;
      } else if (const char* file = fileOption(arg)) {
        const bool separate = arg.find('=') == std::string::npos;
        if (separate && i + 1 == args.size()) return arg + " needs a file name";
        std::string& path = std::string(file) == "vcd" ? options.vcd : options.wav;
        path = separate ? args[++i] : arg.substr(arg.find('=') + 1);
        if (path.empty()) return "--" + std::string(file) + " needs a file name";
      } else if (arg == "--gdb" || arg.rfind("--gdb=", 0) == 0) {
        const bool separate = arg == "--gdb";
        if (separate && i + 1 == args.size()) return std::string("--gdb needs [ADDR:]PORT, e.g. 3333");
        options.gdb = separate ? args[++i] : arg.substr(6);
        if (options.gdb.empty()) return std::string("--gdb needs [ADDR:]PORT, e.g. 3333");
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
  if (options.mode == AppOptions::Mode::Run && options.files.size() > 1 &&
      (!options.vcd.empty() || !options.wav.empty())) {
    return std::string("--vcd and --wav record one run: give a single scenario file");
  }
  if (options.stats && options.image.empty()) {
    return std::string("--stats measures the flash image: give it with --image ELF");
  }
  if (!options.gdb.empty() && options.image.empty()) {
    return std::string("--gdb debugs the flash image: give it with --image ELF");
  }
  if (options.mode == AppOptions::Mode::Live && options.trace) {
    return std::string("--trace goes with run (calcsim --trace run FILE...)");
  }
  return options;
}

}  // namespace calcsim
