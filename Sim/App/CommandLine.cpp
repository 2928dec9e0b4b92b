/*
 * Turns the command line of calcsim into an AppOptions value or into one message for the user, and
 * holds the help text. parseCommandLine first looks for a help or version request, then has
 * parseItems read every argument with CLI11 and check each on its own, and last checks which
 * options go together. Errors travel as the string alternative of the returned variant, and the
 * first one found ends the work. outputPathProblem is a separate step on finished options: it asks
 * the file system whether an output would land on an input or on another output. A new option
 * usually touches several places here: the help text, a table, parseItems, the rules on
 * combinations and, if it names an output, the path check.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace calcsim {

// The raw literal is handed out as it stands, so its line breaks and indentation are part of the
// output, and a closing parenthesis followed directly by a double quote inside the text would end
// it early. The limits it quotes are enforced by parseItems and must change together with it.
const char* usageText() {
  return R"(usage: calcsim [OPTIONS] run FILE...
       calcsim [--image ELF [--stats] [--gdb [ADDR:]PORT] [--history MB]] [--tick-start MS] [--vcd FILE] [--wav FILE]
       calcsim --image ELF [--coverage FILE.info] [--profile FILE] [--perfetto FILE.json] run FILE...
       calcsim [--image ELF] [--tick-start MS] [--vcd FILE] [--wav FILE] --web [ADDR:]PORT
       calcsim --help | --version

Runs the calculator firmware on the virtual board: live in this terminal, or
through scenario files that drive the board and check what it shows.

commands:
  run FILE...   run scenario files (.scn), each from power-on, checking their
                expectations; one summary line per file. Every file is read
                and checked first: if one is malformed, none runs
  (none)        the live calculator in this terminal, at real-time pace
                (full screen: the display, knobs, keypad and buzzer)

options:
  --image ELF   run the flash image in the chip emulator instead of the
                firmware built for this computer
  --stats       with --image: after each run, print the service tick's cost in
                instructions and modelled Cortex-M4 cycles (min, median, max;
                share of the 1 ms budget) and the emulation speed; after a
                live session also its virtual time against its wall time
  --gdb [ADDR:]PORT
                with --image: a GDB server (target remote ADDR:PORT) on
                127.0.0.1 unless ADDR is given; port 0 takes a free one. The
                processor is held before its first instruction until the
                debugger resumes it; virtual time stands still while held
  --history MB  with --image: keep snapshots of the whole machine, at most MB
                MiB (the oldest dropped first), for going back: GDB's reverse
                execution, and a step back in the live views (key <, or the
                page's button). With --gdb the history is on, 256 MiB unless
                given
  --coverage FILE.info
                with --image: write an LCOV tracefile of what the image ran
                (lines, functions with their inlined instances, conditional
                branches) over all the runs, for genhtml
  --profile FILE
                with --image: write the runs' modelled cycles as collapsed
                stacks (flamegraph.pl, speedscope), inlined functions kept,
                handlers as roots; print the ten costliest functions
  --perfetto FILE.json
                with --image and run: write a trace-event file
                (ui.perfetto.dev, chrome://tracing): handlers, screen calls,
                the service tick's cycles, inputs, displays and beeps
  --tick-start MS
                start the chip's millisecond counter at MS (0 to 4294967295)
                instead of 0, e.g. 4294960000 to cross its wrap after 49.7
                days in seconds; a scenario's own tick-start line wins
  --trace       with run: print, in time order, the displays a person sees
                (shown 20 ms or longer), the beeps, a halt, and the scenario's
                inputs (press S1, release S1, knob RES2 2, adc RES1 1000,
                fault lse)
  --trace-every-ms
                like --trace, with every change of the display sampled once
                per ms of virtual time, however briefly it showed
  --junit FILE  with run: write the results as JUnit XML to FILE, one test case
                per scenario file, a failure carrying its FILE:LINE message
  --vcd FILE    record every pin the firmware drives or reads, the buzzer
                and the knobs as a Value Change Dump (for GTKWave)
  --wav FILE    record the buzzer's sound (44.1 kHz, 16-bit mono WAV)
                (with run, --vcd and --wav record a single scenario file;
                an output may not be an input, nor two outputs one file)
  --web [ADDR:]PORT
                the board in a web browser instead of the terminal: serves the
                page at http://ADDR:PORT/ (ADDR 127.0.0.1 unless given; port 0
                picks a free one) to any number of tabs, until Ctrl-C
  --snapshot FILE.svg
                with run: write the board's picture (digits, points, knobs) as
                the page draws it, at the end of the scenario
  --version     print calcsim's version (and git revision) and the libraries'
                (Unicorn as loaded, Boost, libelf), and exit
  -h, --help    show this help

scenario commands (one a line, # starts a comment, times in ms since reset):
  tick-start MS (first line), wait MS, at MS, press KEY, release KEY, tap KEY, hold KEY [MS],
  knob RES1|RES2 POS, adc RES1|RES2 RAW, fault lse, forget beeps,
  expect display "TEXT" [within MS], expect tone HZ|off [within MS],
  expect beeps [HZ[@MS] ...], expect halted, expect running
  (keys S0-S15; 'man calcsim' and docs/scenarios.md give the rules)

exit status:
  0 every expectation held   1 an expectation failed
  2 a file is malformed or cannot be read, checks nothing (has no expect
    line and no recording asks for it), is larger than 1 MiB or is not a
    regular file; the flash image cannot be read or is not one the chip
    runs; or the command line is wrong
  3 the board could not be run, the live view's processor halted, or an
    output (a recording, a report, the standard output) could not be written

live keys:
  0-9  press S0-S9          a-f  press S15-S10 (a = S15 ... f = S10)
  A-F, or h then a key: hold it past the long-press time
  Enter or =  equals        Backspace  clear
  + - * / & | ^  the operator of the current mode (held where the mode wants it)
  [ ] or arrows  turn RES2  { }  turn RES1
  space  pause              s  speed 1x, 10x, fastest       q  quit
  <  while paused, the whole board back by 1 s (with --image ELF --history MB)
)";
}

namespace {

// What a value option says when it is given without its value.
struct ValueOption {
  // Spelled as typed on the command line; it also opens the error message.
  const char* name;
  // A pointer to member, so that one constant table serves whichever AppOptions object is being
  // filled.
  std::string AppOptions::*field;
  // Completes the sentence "NAME needs ...".
  const char* needs;
};

// parseItems walks this table twice by position, once to register the options and once to check
// them. --tick-start and --history are not in it, because their text has to be checked as a number
// before it is stored.
const ValueOption kValueOptions[] = {
    {"--image", &AppOptions::image, "the path of an ELF file"},
    {"--gdb", &AppOptions::gdb, "[ADDR:]PORT, e.g. 3333"},
    {"--junit", &AppOptions::junit, "a file name"},
    {"--vcd", &AppOptions::vcd, "a file name"},
    {"--wav", &AppOptions::wav, "a file name"},
    {"--web", &AppOptions::web, "[ADDR:]PORT"},
    {"--snapshot", &AppOptions::snapshot, "a file name"},
    {"--coverage", &AppOptions::coverage, "a file name"},
    {"--profile", &AppOptions::profile, "a file name"},
    {"--perfetto", &AppOptions::perfetto, "a file name"},
};

// Needed only to recognise a flag that was given a value. A flag registered in parseItems but left
// out here would let CLI11's exception escape instead of giving a message.
const char* const kFlags[] = {"--trace", "--trace-every-ms", "--stats", "--version", "--help"};

// Matches whole arguments only: --help=1 is no request for help and goes on to parseItems, which
// refuses it.
bool isHelpOrVersion(const std::string& arg) {
  return arg == "-h" || arg == "--help" || arg == "--version";
}

// The options and words of `args`, each checked on its own: an unknown
// option or command, an option without its value, a malformed time.
std::variant<AppOptions, std::string> parseItems(const std::vector<std::string>& args) {
  // Starts from the defaults of AppOptions; a failed check returns a message instead, so a
  // half-filled object never reaches the caller.
  AppOptions options;
  CLI::App app{"calcsim", "calcsim"};
  app.set_help_flag();  // usageText() is the help
  app.allow_extras();   // unknown options are refused below, in calcsim's words
  // The last of several values wins: --vcd a --vcd b records to b. CLI11 copies these defaults
  // into an option when it is added, so this line has to come before the options below.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // Neither help nor version is read after the parse, since parseCommandLine looks for these
  // options itself.
  bool help = false;
  bool version = false;
  bool traceEveryMs = false;
  app.add_flag("-h,--help", help)->disable_flag_override();
  app.add_flag("--version", version)->disable_flag_override();
  app.add_flag("--trace", options.trace)->disable_flag_override();
  app.add_flag("--trace-every-ms", traceEveryMs)->disable_flag_override();
  app.add_flag("--stats", options.stats)->disable_flag_override();
  std::vector<CLI::Option*> valueOptions;
  // The value is declared optional (0 to 1) so that CLI11 accepts an option without one, and the
  // check further down can say what is needed. For example, --gdb followed by --stats leaves the
  // gdb field empty and gives "--gdb needs [ADDR:]PORT, e.g. 3333".
  for (const ValueOption& option : kValueOptions)
    valueOptions.push_back(app.add_option(option.name, options.*option.field)->expected(0, 1));
  // Kept as text, like history below, so that the digits and the range are checked here and a bad
  // value can be quoted in the message.
  std::string tickStart;
  CLI::Option* tickStartOption = app.add_option("--tick-start", tickStart)->expected(0, 1);
  std::string history;
  CLI::Option* historyOption = app.add_option("--history", history)->expected(0, 1);
  std::vector<std::string> words;
  // Collects everything that is not an option. As run is an ordinary word to CLI11 and not a
  // subcommand, options may stand before it, after it or between the files.
  app.add_option("words", words);

  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError&) {
    // The one error left to CLI11: a value given to a flag (--trace=1).
    for (const std::string& arg : args) {
      for (const char* flag : kFlags) {
        // A test for the beginning of the argument. The added "=" keeps similar names apart:
        // --trace-every-ms=1 does not begin with "--trace=", so it is matched by its own entry.
        if (arg.rfind(std::string(flag) + "=", 0) == 0) return "unknown option '" + arg + "'";
      }
    }
    // Any other parse error leaves parseItems as an exception, and parseCommandLine does not catch
    // it either.
    throw;
  }
  for (const std::string& extra : app.remaining()) {
    if (extra != "--") return "unknown option '" + extra + "'";
  }
  // Relies on valueOptions[i] belonging to kValueOptions[i], which holds because the first was
  // filled by walking the second in order.
  for (std::size_t i = 0; i < valueOptions.size(); ++i) {
    if (valueOptions[i]->count() > 0 && (options.*kValueOptions[i].field).empty())
      return std::string(kValueOptions[i].name) + " needs " + kValueOptions[i].needs;
  }
  if (tickStartOption->count() > 0) {
    // Tells a bare --tick-start from --tick-start= with nothing after the sign. Both leave the
    // text empty, but the first is told that a time is needed and the second that '' is not a
    // number.
    const bool given = std::any_of(args.begin(), args.end(),
                                   [](const std::string& arg) { return arg.rfind("--tick-start=", 0) == 0; });
    if (tickStart.empty() && !given) return std::string("--tick-start needs a time in ms");
    // The order matters: the conversion runs only on one to ten digits, which always fit in 64
    // bits, so std::stoull cannot throw. 4294967296 passes the first three tests and is refused by
    // the last; eleven digits are refused even if they are leading zeros.
    if (tickStart.empty() || tickStart.size() > 10 ||
        tickStart.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(tickStart) > 0xFFFFFFFFULL) {
      return "--tick-start takes a whole number of ms from 0 to 4294967295, not '" + tickStart + "'";
    }
    options.tickStartMs = static_cast<std::uint32_t>(std::stoull(tickStart));
  }
  if (historyOption->count() > 0) {
    // Same order as for the tick start: at most six digits reach std::stoul. Zero is refused, so a
    // stored size is at least 1; 65536 is the largest accepted.
    if (history.empty() || history.size() > 6 ||
        history.find_first_not_of("0123456789") != std::string::npos || std::stoul(history) == 0 ||
        std::stoul(history) > 65536) {
      return "--history takes a size in MiB from 1 to 65536" +
             (history.empty() ? std::string() : ", not '" + history + "'");
    }
    options.historyMb = static_cast<std::uint32_t>(std::stoul(history));
  }
  // The finer trace implies the plain one, so a rule that tests options.trace covers both flags.
  if (traceEveryMs) {
    options.trace = true;
    options.traceEveryMs = true;
  }
  if (!words.empty()) {
    if (words.front() != "run")
      return "unknown command '" + words.front() + "' (to run scenario files: calcsim run FILE...)";
    options.mode = AppOptions::Mode::Run;
    // The list may still be empty here. parseCommandLine refuses that later, which lets "run
    // --help" show the help, since the part before --help is parsed alone.
    options.files.assign(words.begin() + 1, words.end());
  }
  return options;
}

}  // namespace

// Expects the arguments without the program name, because the first word must be the command.
std::variant<AppOptions, std::string> parseCommandLine(const std::vector<std::string>& args) {
  // --help and --version answer at once, whatever follows them; what comes
  // before them must still be a command line.
  const auto end = std::find(args.begin(), args.end(), std::string("--"));
  // The search stops at "--", after which everything is a word: in "run -- --help" the last
  // argument is a file name.
  const auto answer = std::find_if(args.begin(), end, isHelpOrVersion);
  if (answer != end) {
    // Only parseItems judges this part, not the rules on combinations below: "--stats --help"
    // shows the help although --stats alone is refused, while "--vcd --help" reports the missing
    // file name.
    const auto before = parseItems(std::vector<std::string>(args.begin(), answer));
    if (std::holds_alternative<std::string>(before)) return before;
    AppOptions options;
    // The earlier of the two requests wins, and the options before it are dropped.
    options.mode = *answer == "--version" ? AppOptions::Mode::Version : AppOptions::Mode::Help;
    return options;
  }

  auto parsed = parseItems(args);
  if (std::holds_alternative<std::string>(parsed)) return parsed;
  AppOptions& options = std::get<AppOptions>(parsed);
  if (options.mode == AppOptions::Mode::Run && options.files.empty()) {
    return std::string("run needs at least one scenario file");
  }
  // Each recording has a single path, which several runs would have to share.
  if (options.mode == AppOptions::Mode::Run && options.files.size() > 1 &&
      (!options.vcd.empty() || !options.wav.empty())) {
    return std::string("--vcd and --wav record one run: give a single scenario file");
  }
  if (options.stats && options.image.empty()) {
    return std::string("--stats measures the flash image: give it with --image ELF");
  }
  // The pairs hold pointers into the parsed options, so no path is copied for the test.
  for (const auto& [given, option] :
       {std::pair{&options.coverage, "--coverage"}, std::pair{&options.profile, "--profile"},
        std::pair{&options.perfetto, "--perfetto"}}) {
    if (!given->empty() && options.image.empty())
      return std::string(option) + " follows the flash image as it runs: give it with --image ELF";
  }
  if (!options.gdb.empty() && options.image.empty()) {
    return std::string("--gdb debugs the flash image: give it with --image ELF");
  }
  if (options.historyMb && options.image.empty()) {
    return std::string(
        "--history keeps snapshots of the emulated chip: give it with --image ELF (the host build has none)");
  }
  if (!options.web.empty()) {
    if (options.mode == AppOptions::Mode::Run)
      return std::string("--web serves the live board: it does not go with run");
    // Run has just been ruled out, so this replaces only the default mode. The checks below then
    // refuse the outputs that need run for the web view as well.
    options.mode = AppOptions::Mode::Web;
  }
  if (!options.snapshot.empty() && options.mode != AppOptions::Mode::Run) {
    return std::string("--snapshot goes with run (calcsim --snapshot FILE.svg run SCENARIO)");
  }
  if (!options.snapshot.empty() && options.files.size() > 1) {
    return std::string("--snapshot pictures one run: give a single scenario file");
  }
  if (options.mode != AppOptions::Mode::Run && !options.perfetto.empty()) {
    // A timeline grows with the run: a live session has no end to size it by.
    return std::string("--perfetto goes with run (calcsim --image ELF --perfetto FILE.json run FILE...)");
  }
  // Also catches --trace-every-ms, which parseItems turned into a trace.
  if (options.mode != AppOptions::Mode::Run && options.trace) {
    return std::string("--trace goes with run (calcsim --trace run FILE...)");
  }
  if (options.mode != AppOptions::Mode::Run && !options.junit.empty()) {
    return std::string("--junit goes with run (calcsim --junit FILE run FILE...)");
  }
  return options;
}

namespace {

// Two names of one file: the same path once resolved, or the same file.
bool sameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // The overloads that take an error code report failure through it instead of throwing, so a path
  // that cannot be resolved does not end the program here.
  std::error_code error;
  // Compares the files themselves, so links to one file count as the same. An output that does not
  // exist yet cannot be matched this way and goes on to the path comparison.
  if (fs::equivalent(a, b, error) && !error) return true;
  // Accepts a path whose last parts do not exist and still removes "." and "..": out/./a.vcd and
  // out/a.vcd come out equal. If resolving fails, the names are compared as typed.
  const fs::path left = fs::weakly_canonical(a, error);
  if (error) return a == b;
  const fs::path right = fs::weakly_canonical(b, error);
  if (error) return a == b;
  return left == right;
}

// The views are read only during the call, and the result owns its text.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

}  // namespace

// Returns the message for the first clash found, or an empty string if there is none.
std::string outputPathProblem(const AppOptions& options) {
  std::vector<std::pair<std::string, std::string>> outputs;
  if (!options.vcd.empty()) outputs.emplace_back("--vcd", options.vcd);
  if (!options.wav.empty()) outputs.emplace_back("--wav", options.wav);
  if (!options.junit.empty()) outputs.emplace_back("--junit", options.junit);
  if (!options.snapshot.empty()) outputs.emplace_back("--snapshot", options.snapshot);
  if (!options.coverage.empty()) outputs.emplace_back("--coverage", options.coverage);
  if (!options.profile.empty()) outputs.emplace_back("--profile", options.profile);
  if (!options.perfetto.empty()) outputs.emplace_back("--perfetto", options.perfetto);
  // Inputs are compared with outputs but not with each other, so naming one scenario file twice is
  // no clash.
  std::vector<std::pair<std::string, std::string>> inputs;
  if (!options.image.empty()) inputs.emplace_back("the flash image", options.image);
  for (const std::string& file : options.files) inputs.emplace_back("the scenario file", file);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    for (const auto& [what, input] : inputs) {
      if (sameFile(path, input)) return joined({option, " ", path, " would overwrite ", what, " ", input});
    }
    // Starting at i + 1 compares each pair of outputs once and never an output with itself: with
    // three outputs the pairs are 0-1, 0-2 and 1-2.
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (sameFile(path, outputs[j].second)) {
        return joined(
            {option, " and ", outputs[j].first, " name the same file ", path, ": give each its own"});
      }
    }
  }
  return {};
}

}  // namespace calcsim
