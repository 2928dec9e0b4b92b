/*
 * Parses one text message from a tab into a typed request, or into a sentence saying why it is
 * refused. Length and characters are checked first, then the text is split into at most three
 * words, and the first word selects the branch that checks the rest. Each branch tests the word
 * count before it uses an argument, because unused entries of the word array are empty. Nothing
 * here touches the board; the result only describes what to do.
 */
#include "ClientMessage.h"

#include <array>
#include <charconv>

#include "KeyBindings.h"
#include "KnobPositions.h"

namespace web {
namespace {

ParsedMessage refuse(std::string error) {
  return ParsedMessage{std::nullopt, std::move(error)};
}

ParsedMessage accept(ClientMessage message) {
  return ParsedMessage{message, {}};
}

// Splits on single spaces; more than `limit` words, or an empty word, fails.
bool splitWords(std::string_view text, std::array<std::string_view, 3>& words, std::size_t& count) {
  // "knob RES1 3" gives three words. Two spaces in a row yield an empty word and fail, and an
  // empty message fails at the end with a count of 0.
  count = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // Testing the count before the write keeps a fourth word from landing past the array's end.
    if (word.empty() || count == words.size()) return false;
    words[count++] = word;
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
    // Without this test the loop would end normally and "back " would pass as "back".
    if (text.empty()) return false;  // a trailing space
  }
  return count > 0;
}

std::optional<long> number(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be a decimal number, so "12a", "+3" and a value too large for long all
  // give nothing. A minus sign is accepted, which leaves negative values to the callers' range
  // checks.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string quoted(std::string_view word) {
  return "'" + std::string(word) + "'";
}

std::optional<int> typedInput(std::string_view word) {
  struct Named {
    std::string_view name;
    int input;
  };
  static constexpr Named kNamed[] = {
      {"enter", live::kInputEnter},
      {"backspace", live::kInputBackspace},
      {"left", live::kInputLeft},
      {"right", live::kInputRight},
      {"up", live::kInputUp},
      {"down", live::kInputDown},
      {"space", ' '},
  };
  // One printable character stands for itself. A space cannot be a word because it separates
  // words, so it has a name in the table.
  if (word.size() == 1 && word[0] > ' ' && word[0] < 127) return word[0];
  for (const Named& named : kNamed) {
    if (named.name == word) return named.input;
  }
  return std::nullopt;
}

}  // namespace

ParsedMessage parseClientMessage(std::string_view bytes) {
  if (bytes.size() > kMaxClientMessageBytes) {
    return refuse("message of " + std::to_string(bytes.size()) + " bytes, longer than " +
                  std::to_string(kMaxClientMessageBytes));
  }
  for (const char c : bytes) {
    // Works whether char is signed or not: bytes from 128 up are either negative, and so below the
    // space, or above '~'. Refusals that quote a word therefore stay printable.
    if (c < ' ' || c > '~') return refuse("message holds a byte that is not printable ASCII");
  }
  std::array<std::string_view, 3> words;
  std::size_t count = 0;
  if (!splitWords(bytes, words, count)) return refuse("message is not words separated by single spaces");
  const std::string_view verb = words[0];
  // The count includes the verb, so "knob RES1 3" has a count of 3 and two arguments.
  auto arguments = [&](std::size_t wanted) { return count == wanted + 1; };

  if (verb == "press" || verb == "release") {
    if (!arguments(1)) return refuse(std::string(verb) + " needs one key, S0 to S15");
    const auto key = board::keyByName(words[1]);
    if (!key) return refuse("no key " + quoted(words[1]) + " on the board (S0 to S15)");
    return accept(KeyContact{*key, verb == "press"});
  }
  if (verb == "type") {
    if (!arguments(1)) return refuse("type needs one key");
    const auto input = typedInput(words[1]);
    if (!input) return refuse("type: unknown key " + quoted(words[1]));
    return accept(TypedKey{*input});
  }
  if (verb == "knob") {
    if (!arguments(2)) return refuse("knob needs a knob and a position");
    const auto knob = board::knobByName(words[1]);
    if (!knob) return refuse("no knob " + quoted(words[1]) + " (RES1 or RES2)");
    const auto position = number(words[2]);
    // The range is checked while the value is still a long, so the narrowing to int below cannot
    // change it.
    if (!position || *position < 0 || *position >= sim::knobPositionCount(*knob)) {
      return refuse(std::string(words[1]) + " has positions 0 to " +
                    std::to_string(sim::knobPositionCount(*knob) - 1) + ", not " + quoted(words[2]));
    }
    return accept(KnobTurn{*knob, static_cast<int>(*position)});
  }
  if (verb == "speed") {
    if (!arguments(1)) return refuse("speed needs 1x, 10x or fastest");
    if (words[1] == "1x") return accept(SpeedChange{live::Speed::RealTime});
    if (words[1] == "10x") return accept(SpeedChange{live::Speed::TenTimes});
    if (words[1] == "fastest") return accept(SpeedChange{live::Speed::Fastest});
    return refuse("speed is 1x, 10x or fastest, not " + quoted(words[1]));
  }
  if (verb == "pause") {
    if (!arguments(1) || (words[1] != "on" && words[1] != "off")) return refuse("pause needs on or off");
    return accept(PauseChange{words[1] == "on"});
  }
  if (verb == "back") {
    if (!arguments(0)) return refuse("back takes nothing after it");
    return accept(StepBack{});
  }
  if (verb == "step") {
    // A wrong number of words is treated like a bad number and gets the same refusal. The limits
    // are applied before the value is multiplied into microseconds: "step 100" becomes 100,000.
    const auto ms = arguments(1) ? number(words[1]) : std::nullopt;
    if (!ms || *ms < 1 || *ms > static_cast<long>(kMaxStepUs / 1000))
      return refuse("step needs a time in ms, 1 to " + std::to_string(kMaxStepUs / 1000));
    return accept(TimeStep{static_cast<board::TimeUs>(*ms) * 1000});
  }
  // At most 16 characters of the unknown verb are echoed, which keeps the reply short.
  return refuse("unknown request " + quoted(verb.substr(0, 16)));
}

}  // namespace web
