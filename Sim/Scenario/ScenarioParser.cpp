/*
 * Turns scenario text into a list of timed steps, line by line. Each line is split into tokens,
 * its first word picks the command, and the arguments are checked before steps are added. The
 * parser follows the planned time and the keys held down as it goes, so it can refuse a time in
 * the past or a release without a press before anything runs. Helpers report a problem by
 * throwing, and the line loop catches it, adds the line number and gives up at the first one.
 */
#include "ScenarioParser.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "DisplayText.h"
#include "KnobPositions.h"
#include "Units.h"

namespace scenario {
namespace {

constexpr TimeUs kUsPerMs = 1000;
// The largest 32-bit value, so a checked tick-start fits the cast to std::uint32_t, and
// multiplying by 1000 stays far inside 64 bits.
constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kTapMs = 60;     // a short press, and the pause after a press
constexpr std::uint64_t kHoldMs = 1100;  // a long press
constexpr std::uint64_t kMaxRaw = 4095;

// The quoted flag is kept because the text alone loses it: a display text must be quoted and a
// command must not be.
struct Token {
  std::string text;
  bool quoted = false;
};

// Thrown inside the parser only; turned into a ParseError with its line.
struct Refusal {
  std::string message;
};

// The carriage return counts as space, so files with CRLF line ends parse like the others. A
// newline never gets here, as parse() splits at it.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a line into words and "quoted texts"; a # outside quotes starts a
// comment.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (isSpace(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Token token;
    if (line[i] == '"') {
      // There is no escape inside quotes: the next '"' ends the text, and a # before it belongs to
      // the text.
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) throw Refusal{"unterminated text: missing the closing '\"'"};
      token.text = std::string(line.substr(i + 1, close - i - 1));
      token.quoted = true;
      i = close + 1;
      // A word glued to the closing quote, as in "12"ab, is refused rather than read as a second
      // token. A comment may follow directly.
      if (i < line.size() && !isSpace(line[i]) && line[i] != '#') {
        throw Refusal{"unexpected " + quoteInput(line.substr(i, 1)) + " right after the closing '\"'"};
      }
    } else {
      // A quote also ends a word, so display"1234" gives a word and then a quoted text.
      const std::size_t start = i;
      while (i < line.size() && !isSpace(line[i]) && line[i] != '#' && line[i] != '"') ++i;
      token.text = std::string(line.substr(start, i - start));
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Reads digits only, with no sign or spaces, and gives nothing for a value above max. Leading
// zeros are accepted up to 20 characters in all.
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against max without computing it, so nothing can overflow. With max
    // 4095 and value 409, digit 5 passes since (4095 - 5) / 10 is 409, and digit 6 fails since the
    // limit drops to 408. The first test keeps max - digit from wrapping when max is below 9.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A plain decimal number: digits with at most one point, no sign or exponent.
std::optional<double> decimalNumber(std::string_view text) {
  bool point = false;
  bool digit = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  // "5." and ".5" are numbers, a lone "." is not. The length limit keeps the value well inside the
  // range of a double, so std::stod does not throw.
  if (!digit || text.size() > 24) return std::nullopt;
  return std::stod(std::string(text));
}

// Holds the state of one parse. The scenario is moved out at the end and the line count and time
// are not reset, so each text needs a new Parser.
class Parser {
 public:
  std::variant<Scenario, ParseError> parse(std::string_view text) {
    // A byte-order mark that an editor put before the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    // Equality is allowed so that an empty text, or what follows a final newline, is still taken
    // as one empty line, which does nothing.
    while (start <= text.size()) {
      ++line_;
      // The last line may lack a newline: find() then gives npos, and the minimum is the end of
      // the text.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      try {
        parseLine(text.substr(start, end - start));
      } catch (const Refusal& refusal) {
        return ParseError{line_, refusal.message};
      }
      start = end + 1;
    }
    scenario_.endTime = now_;
    return std::move(scenario_);
  }

 private:
  void parseLine(std::string_view line) {
    const std::vector<Token> tokens = tokenize(line);
    if (tokens.empty()) return;
    if (tokens[0].quoted) throw Refusal{"a line starts with a command, not a quoted text"};
    const std::string& command = tokens[0].text;
    const std::vector<Token> args(tokens.begin() + 1, tokens.end());
    // Noted before the flag is set. Blank and comment lines have returned by now, so they may
    // stand before tick-start.
    const bool first = !commandSeen_;
    commandSeen_ = true;
    if (command == "tick-start") {
      arity(args, 1, 1, "tick-start MS");
      if (!first) throw Refusal{"tick-start must be the first command of the file"};
      scenario_.options.tickStartMs = static_cast<std::uint32_t>(ms(args[0], "tick-start"));
      scenario_.tickStartGiven = true;
    } else if (command == "wait") {
      arity(args, 1, 1, "wait MS");
      advanceTo(now_ + ms(args[0], "wait") * kUsPerMs);
    } else if (command == "at") {
      arity(args, 1, 1, "at MS");
      const TimeUs time = ms(args[0], "at") * kUsPerMs;
      if (time < now_) {
        throw Refusal{"at " + args[0].text + " is in the past: the scenario is already at " + formatMs(now_) +
                      " ms"};
      }
      // After a `within` the run may be later than planned: `at` brings it
      // back to its own time, so it always takes a step then.
      if (time != now_ || waitedWithin_) {
        now_ = time;
        add(AdvanceTo{time, true});
      }
    } else if (command == "press" || command == "release") {
      arity(args, 1, 1, command + " KEY");
      const board::Key key = keyArg(args[0]);
      if (command == "press") {
        pressKey(key);
      } else {
        releaseKey(key);
      }
    } else if (command == "tap") {
      arity(args, 1, 1, "tap KEY");
      const board::Key key = keyArg(args[0]);
      // At 100 ms a tap becomes press, advance to 160, release, advance to 220. The closing pause
      // keeps two taps in a row apart.
      pressKey(key);
      advanceTo(now_ + kTapMs * kUsPerMs);
      releaseKey(key);
      advanceTo(now_ + kTapMs * kUsPerMs);
    } else if (command == "hold") {
      arity(args, 1, 2, "hold KEY [MS]");
      const board::Key key = keyArg(args[0]);
      // The default of 1100 ms holds only without a second argument. A length of 0 adds no
      // advance, so the release follows the press directly.
      const std::uint64_t holdMs = args.size() == 2 ? ms(args[1], "hold") : kHoldMs;
      pressKey(key);
      advanceTo(now_ + holdMs * kUsPerMs);
      releaseKey(key);
      advanceTo(now_ + kTapMs * kUsPerMs);
    } else if (command == "knob") {
      arity(args, 2, 2, "knob RES1|RES2 POS");
      const board::Knob knob = knobArg(args[0]);
      // Positions count from 0, so a knob with 5 positions accepts 0 to 4.
      const int last = sim::knobPositionCount(knob) - 1;
      const auto position = wholeNumber(args[1].text, static_cast<std::uint64_t>(last));
      if (!position) {
        throw Refusal{"knob position " + quoteInput(args[1].text) + " is out of range: " + args[0].text +
                      " has positions 0 to " + std::to_string(last)};
      }
      add(SetKnobPosition{knob, static_cast<int>(*position)});
    } else if (command == "adc") {
      arity(args, 2, 2, "adc RES1|RES2 RAW");
      const board::Knob knob = knobArg(args[0]);
      const auto raw = wholeNumber(args[1].text, kMaxRaw);
      if (!raw)
        throw Refusal{"adc reading " + quoteInput(args[1].text) + " is out of range: a reading is 0 to 4095"};
      add(SetKnobRaw{knob, static_cast<std::uint16_t>(*raw)});
    } else if (command == "expect") {
      parseExpect(args);
    } else if (command == "forget") {
      arity(args, 1, 1, "forget beeps");
      if (args[0].text != "beeps") throw Refusal{"forget what? 'forget beeps' drops the beeps so far"};
      add(ForgetBeeps{});
    } else if (command == "fault") {
      arity(args, 1, 1, "fault lse");
      if (args[0].text != "lse")
        throw Refusal{"unknown fault " + quoteInput(args[0].text) + " (the only fault is 'lse')"};
      // The fault goes into the options the target is built with, not into a step, so it holds
      // from power-on and cannot be placed later in the run.
      if (now_ != 0) {
        throw Refusal{"fault lse must come before time first advances (the scenario is already at " +
                      formatMs(now_) + " ms)"};
      }
      // A wait through `within` does not move now_, so the check above cannot see it.
      if (waitedWithin_)
        throw Refusal{"fault lse must come before time first advances (a 'within' before it lets time pass)"};
      scenario_.options.lseFault = true;
    } else {
      throw Refusal{
          "unknown command " + quoteInput(command) +
          " (commands: tick-start, wait, at, press, release, tap, hold, knob, adc, expect, forget, fault)"};
    }
  }

  void parseExpect(const std::vector<Token>& args) {
    if (args.empty()) throw Refusal{"expect what? (display, tone, beeps, halted, running)"};
    const std::string& what = args[0].text;
    const std::vector<Token> rest(args.begin() + 1, args.end());
    if (what == "display") {
      const std::string usage = "expect display \"TEXT\" [within MS]";
      arity(rest, 1, 3, usage);
      if (!rest[0].quoted)
        throw Refusal{"the display text goes in double quotes, e.g. expect display \"   h\""};
      auto parsed = parseDisplayText(rest[0].text);
      if (auto* message = std::get_if<std::string>(&parsed)) throw Refusal{"display text: " + *message};
      add(ExpectDisplay{std::get<board::DisplayState>(parsed), rest[0].text, within(rest, usage)});
    } else if (what == "tone") {
      const std::string usage = "expect tone HZ|off [within MS]";
      arity(rest, 1, 3, usage);
      const std::optional<double> hz =
          rest[0].text == "off" ? std::nullopt : std::optional<double>(frequency(rest[0]));
      // The frequency is read first and `within` after it, so a line with both wrong reports the
      // frequency.
      add(ExpectTone{hz, within(rest, usage)});
    } else if (what == "beeps") {
      ExpectBeeps expect;
      // No arguments give an empty list, which is a valid expectation and not a missing argument.
      for (const Token& token : rest) expect.beeps.push_back(beep(token));
      add(std::move(expect));
    } else if (what == "halted" || what == "running") {
      arity(rest, 0, 0, "expect " + what);
      add(ExpectHalted{what == "halted"});
    } else {
      throw Refusal{"unknown expectation " + quoteInput(what) + " (display, tone, beeps, halted, running)"};
    }
  }

  // The optional `within MS` after an expectation's first argument.
  std::optional<TimeUs> within(const std::vector<Token>& rest, const std::string& usage) {
    if (rest.size() == 1) return std::nullopt;
    if (rest[1].quoted || rest[1].text != "within")
      throw Refusal{"unexpected " + quoteInput(rest[1].text) + ": " + usage};
    if (rest.size() == 2) throw Refusal{"missing argument: " + usage};
    // How long the run will really wait is unknown here, so now_ stays as planned and only this
    // flag records that the run may be later. It is never cleared, so each later `at` adds a step.
    waitedWithin_ = true;
    return ms(rest[2], "within") * kUsPerMs;
  }

  static void arity(const std::vector<Token>& args, std::size_t min, std::size_t max,
                    const std::string& usage) {
    if (args.size() < min) throw Refusal{"missing argument: " + usage};
    // args[max] is the first argument too many, so the message names that one.
    if (args.size() > max) throw Refusal{"unexpected " + quoteInput(args[max].text) + ": " + usage};
  }

  static std::uint64_t ms(const Token& token, const std::string& command) {
    const auto value = wholeNumber(token.text, kMaxMs);
    if (!value) {
      throw Refusal{command + " takes a whole number of milliseconds from 0 to " + std::to_string(kMaxMs) +
                    ", not " + quoteInput(token.text)};
    }
    return *value;
  }

  static board::Key keyArg(const Token& token) {
    const auto key = board::keyByName(token.text);
    if (!key) throw Refusal{"unknown key " + quoteInput(token.text) + " (keys are S0 to S15)"};
    return *key;
  }

  static board::Knob knobArg(const Token& token) {
    const auto knob = board::knobByName(token.text);
    if (!knob) throw Refusal{"unknown knob " + quoteInput(token.text) + " (RES1 or RES2)"};
    return *knob;
  }

  static double frequency(const Token& token) {
    const auto hz = decimalNumber(token.text);
    // Zero is refused so that silence has one spelling, 'off'.
    if (!hz || *hz <= 0.0) {
      throw Refusal{"a tone is a frequency in Hz above 0, not " + quoteInput(token.text) +
                    " (silence is 'off')"};
    }
    return *hz;
  }

  static ExpectedBeep beep(const Token& token) {
    const std::size_t at = token.text.find('@');
    // Without an '@' the position is npos and substr() returns the whole text. "500@100" gives 500
    // Hz and 100 ms, "500" leaves the length open, and "@100" is refused for its empty frequency.
    ExpectedBeep expected{frequency(Token{token.text.substr(0, at)}), std::nullopt};
    if (at != std::string::npos) {
      const std::string length = token.text.substr(at + 1);
      expected.lengthMs = decimalNumber(length);
      if (!expected.lengthMs)
        throw Refusal{"a beep's length is in ms, as in 500@100, not " + quoteInput(token.text)};
    }
    return expected;
  }

  // Keeps one bit per key, so a key numbered 3 is the mask 8. `press`, `tap` and `hold` share this
  // check, so tapping a key that is already down is refused.
  void pressKey(board::Key key) {
    const auto bit = static_cast<std::uint16_t>(1U << static_cast<int>(key));
    if (held_ & bit) throw Refusal{std::string(board::keyName(key)) + " is already pressed"};
    held_ = static_cast<std::uint16_t>(held_ | bit);
    add(Press{key});
  }

  void releaseKey(board::Key key) {
    const auto bit = static_cast<std::uint16_t>(1U << static_cast<int>(key));
    if (!(held_ & bit)) throw Refusal{std::string(board::keyName(key)) + " is not pressed"};
    held_ = static_cast<std::uint16_t>(held_ & ~bit);
    add(Release{key});
  }

  void advanceTo(TimeUs time) {
    // A wait of 0 adds no step.
    if (time == now_) return;
    now_ = time;
    add(AdvanceTo{time});
  }

  // Each step carries the line being parsed, so the steps of one `tap` or `hold` name the same
  // line when something fails.
  void add(Action action) { scenario_.steps.push_back(Step{line_, std::move(action)}); }

  Scenario scenario_;
  // The planned time since power-on in microseconds, as if no `within` had waited.
  TimeUs now_ = 0;
  // The keys down at this point of the file, one bit each.
  std::uint16_t held_ = 0;
  int line_ = 0;
  bool waitedWithin_ = false;  // a `within` came before: the run's times may be later than planned
  bool commandSeen_ = false;
};

}  // namespace

std::variant<Scenario, ParseError> parseScenario(std::string_view text) {
  return Parser().parse(text);
}

}  // namespace scenario
