// Reading .scn files: what each command becomes, and how a malformed file
// is refused with the line at fault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "ScenarioParser.h"

namespace {

using scenario::AdvanceTo;
using scenario::ParseError;
using scenario::Press;
using scenario::Release;
using scenario::Scenario;

// Parses a text that the test expects to be valid. An error is recorded with its line and an empty
// scenario is returned, so a test that goes on to index the steps should first check their number
// with an ASSERT.
Scenario parsed(const std::string& text) {
  auto result = scenario::parseScenario(text);
  if (const auto* error = std::get_if<ParseError>(&result)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message;
    return {};
  }
  // The result is a local that is not used again, so the scenario is moved out of it instead of
  // copied.
  return std::get<Scenario>(std::move(result));
}

TEST(ScenarioParser, TimesAccumulateAndTapAndHoldExpand) {
  const Scenario s = parsed(
      "# a comment line\n"
      "\n"
      "wait 100   # trailing comment\n"
      "at 250\n"
      "at 250\n"
      "tap S5\n"
      "hold S12\n"
      "hold S0 2000\n");
  // Times are kept in microseconds. `at 250` is absolute, so it takes in the earlier wait; a tap
  // adds 60 + 60 ms, the default hold 1100 + 60 and the last one 2000 + 60, 3590 ms in all.
  EXPECT_EQ(s.endTime, (250 + 120 + 1160 + 2060) * 1000U);
  // Two steps for the wait and the first `at`, then four for each of the tap and the two holds: 2
  // + 3 * 4. The repeated `at 250` moves nothing and adds no step.
  ASSERT_EQ(s.steps.size(), 14U);
  // tap S5 at 250 ms: press, 60 ms, release, 60 ms, all on line 6.
  EXPECT_EQ(s.steps[2].line, 6);
  EXPECT_EQ(std::get<Press>(s.steps[2].action).key, board::Key::S5);
  EXPECT_EQ(std::get<AdvanceTo>(s.steps[3].action).time, 310000U);
  EXPECT_EQ(std::get<Release>(s.steps[4].action).key, board::Key::S5);
  EXPECT_EQ(std::get<AdvanceTo>(s.steps[5].action).time, 370000U);
  // hold S12: 1100 ms by default.
  EXPECT_EQ(s.steps[6].line, 7);
  // The tap ended at 370 ms, and 370 + 1100 = 1470.
  EXPECT_EQ(std::get<AdvanceTo>(s.steps[7].action).time, 1470000U);
  // The default hold's release is followed by 60 ms, so S0 goes down at 1530 ms and is held until
  // 1530 + 2000 = 3530 ms.
  EXPECT_EQ(std::get<AdvanceTo>(s.steps[11].action).time, 3530000U);
  EXPECT_FALSE(s.options.lseFault);
}

TEST(ScenarioParser, Expectations) {
  const Scenario s = parsed(
      "fault lse\n"
      "expect display \"0. 0-\"   # comment after text\n"
      "expect tone 499.75\n"
      "expect tone off\n"
      "expect beeps 500@100 250 1000@2.5\n"
      "expect beeps\n"
      "expect halted\n"
      "expect running\n"
      "knob RES2 3\n"
      "adc RES1 4095\n");
  EXPECT_TRUE(s.options.lseFault);
  // Ten lines give nine steps, because `fault lse` becomes an option of the board and not a step.
  ASSERT_EQ(s.steps.size(), 9U);
  const auto& display = std::get<scenario::ExpectDisplay>(s.steps[0].action);
  // The text stays as written, point and blank included, next to the digits parsed from it. The
  // comment after the closing quote is dropped.
  EXPECT_EQ(display.text, "0. 0-");
  EXPECT_EQ(display.shown.digits[1], 0);
  EXPECT_EQ(display.shown.digits[0], 0x3F | board::kSegDot);
  EXPECT_EQ(display.shown.digits[2], 0x3F);
  EXPECT_EQ(display.shown.digits[3], 0x40);
  EXPECT_DOUBLE_EQ(*std::get<scenario::ExpectTone>(s.steps[1].action).hz, 499.75);
  // Silence is a tone without a frequency; 0 Hz is refused as a way to write it.
  EXPECT_FALSE(std::get<scenario::ExpectTone>(s.steps[2].action).hz.has_value());
  const auto& beeps = std::get<scenario::ExpectBeeps>(s.steps[3].action).beeps;
  ASSERT_EQ(beeps.size(), 3U);
  EXPECT_EQ(beeps[0].lengthMs, 100.0);
  // A beep written without '@' has no length, which is different from a length of 0.
  EXPECT_FALSE(beeps[1].lengthMs.has_value());
  EXPECT_EQ(beeps[2].lengthMs, 2.5);
  // A bare `expect beeps` is not an unfinished line: it stands for an empty list.
  EXPECT_TRUE(std::get<scenario::ExpectBeeps>(s.steps[4].action).beeps.empty());
  EXPECT_TRUE(std::get<scenario::ExpectHalted>(s.steps[5].action).halted);
  // `expect halted` and `expect running` share one type and differ in its flag.
  EXPECT_FALSE(std::get<scenario::ExpectHalted>(s.steps[6].action).halted);
  EXPECT_EQ(std::get<scenario::SetKnobPosition>(s.steps[7].action).position, 3);
  // 4095 is the highest reading accepted; the refused cases try 4096.
  EXPECT_EQ(std::get<scenario::SetKnobRaw>(s.steps[8].action).raw, 4095);
}

TEST(ScenarioParser, WindowsLineEndings) {
  // The return before each line feed must end up neither in the number nor after the closing
  // quote, where joined text is refused.
  const Scenario s = parsed("wait 5\r\nexpect display \"   h\"\r\n");
  EXPECT_EQ(s.endTime, 5000U);
  EXPECT_EQ(std::get<scenario::ExpectDisplay>(s.steps[1].action).text, "   h");
}

// One text that the parser must refuse. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores. Lines are counted from 1, blank and comment
// lines included.
struct Malformed {
  const char* name;
  const char* text;
  int line;
  const char* message;  // a part of the message
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw contents.
void PrintTo(const Malformed& value, std::ostream* os) {
  *os << value.name;
}

// The cases come in as parameters, so each one is a test of its own and a failure in one does not
// hide the others.
class ScenarioParserRefuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(ScenarioParserRefuses, WithTheLineAtFault) {
  const Malformed& m = GetParam();
  const auto result = scenario::parseScenario(m.text);
  const auto* error = std::get_if<ParseError>(&result);
  // Has to be an ASSERT: the checks below read through the pointer, which is null if the text was
  // accepted.
  ASSERT_NE(error, nullptr) << "accepted: " << m.text;
  EXPECT_EQ(error->line, m.line) << error->message;
  EXPECT_NE(error->message.find(m.message), std::string::npos) << error->message;
}

// Most texts hold a single mistake, with valid lines before it where the line number or the state
// matters. In AtBeforeTapEnds the tap from 100 ms lasts 120 ms, so the file stands at 220 ms and
// `at 200` is in the past. 4294967295 is the largest 32-bit value, and one more must be refused
// rather than wrap to 0. FaultAfterWithin shows that a wait of unknown length counts as time
// advancing, even though the file's own clock has not moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioParserRefuses,
    ::testing::Values(Malformed{"UnknownCommand", "wait 1\njump 5\n", 2, "unknown command 'jump'"},
                      Malformed{"MissingTime", "wait\n", 1, "missing argument: wait MS"},
                      Malformed{"ExtraArgument", "wait 5 6\n", 1, "unexpected '6'"},
                      Malformed{"TimeWithUnit", "# x\nwait 10ms\n", 2, "not '10ms'"},
                      Malformed{"NegativeTime", "wait -1\n", 1, "whole number of milliseconds"},
                      Malformed{"TimeTooLarge", "wait 4294967296\n", 1, "from 0 to 4294967295"},
                      Malformed{"AtInThePast", "wait 500\nat 499\n", 2,
                                "at 499 is in the past: the scenario is already at 500 ms"},
                      Malformed{"AtBeforeTapEnds", "at 100\ntap S1\nat 200\n", 3, "already at 220 ms"},
                      Malformed{"UnknownKey", "press S16\n", 1, "unknown key 'S16'"},
                      Malformed{"LowerCaseKey", "tap s1\n", 1, "unknown key 's1'"},
                      Malformed{"PressedTwice", "press S3\nwait 5\npress S3\n", 3, "S3 is already pressed"},
                      Malformed{"ReleaseUnpressed", "release S3\n", 1, "S3 is not pressed"},
                      Malformed{"TapWhileHeld", "press S3\ntap S3\n", 2, "S3 is already pressed"},
                      Malformed{"HoldBadTime", "hold S3 long\n", 1, "hold takes a whole number"},
                      Malformed{"UnknownKnob", "knob RES3 1\n", 1, "unknown knob 'RES3'"},
                      Malformed{"Res1Position", "knob RES1 2\n", 1, "RES1 has positions 0 to 1"},
                      Malformed{"Res2Position", "knob RES2 4\n", 1, "RES2 has positions 0 to 3"},
                      Malformed{"AdcTooHigh", "adc RES2 4096\n", 1, "a reading is 0 to 4095"},
                      Malformed{"AdcMissing", "adc RES2\n", 1, "missing argument: adc RES1|RES2 RAW"},
                      Malformed{"ExpectNothing", "expect\n", 1, "expect what?"},
                      Malformed{"ExpectUnknown", "expect colour red\n", 1, "unknown expectation 'colour'"},
                      Malformed{"Unterminated", "\n\nexpect display \"hell\n", 3, "unterminated text"},
                      Malformed{"Unquoted", "expect display hell\n", 1, "double quotes"},
                      Malformed{"TooNarrow", "expect display \"hel\"\n", 1, "4 digits wide, 'hel' has 3"},
                      Malformed{"PointAfterTheFifth", "expect display \"abcde.\"\n", 1, "'abcde.' has 5"},
                      Malformed{"TickStartLate", "# first\nwait 1\ntick-start 5\n", 3,
                                "tick-start must be the first command"},
                      Malformed{"TickStartTwice", "tick-start 5\ntick-start 5\n", 2, "must be the first"},
                      Malformed{"TickStartTooLarge", "tick-start 4294967296\n", 1, "from 0 to 4294967295"},
                      Malformed{"TooWide", "expect display \"1.2.3.4.5\"\n", 1, "4 digits wide"},
                      Malformed{"NoShape", "expect display \"HELL\"\n", 1, "'H' has no shape"},
                      Malformed{"StrayPoint", "expect display \".123\"\n", 1, "'.' must follow"},
                      Malformed{"TwoPoints", "expect display \"1..23\"\n", 1, "'.' must follow"},
                      Malformed{"JoinedAfterText", "expect display \"1234\"x\n", 1,
                                "right after the closing"},
                      Malformed{"ToneNotANumber", "expect tone loud\n", 1, "not 'loud'"},
                      Malformed{"ToneZero", "expect tone 0\n", 1, "silence is 'off'"},
                      Malformed{"BeepBadLength", "expect beeps 500@\n", 1, "500@100"},
                      Malformed{"BeepBadHz", "expect beeps 500 x@100\n", 1, "not 'x'"},
                      Malformed{"HaltedWithArgument", "expect halted now\n", 1, "unexpected 'now'"},
                      Malformed{"FaultAfterTime", "wait 1\nfault lse\n", 2, "before time first advances"},
                      Malformed{"UnknownFault", "fault hse\n", 1, "unknown fault 'hse'"},
                      Malformed{"QuotedCommand", "\"wait\" 5\n", 1, "starts with a command"},
                      Malformed{"WithinWithoutTime", "expect tone off within\n", 1,
                                "missing argument: expect tone HZ|off [within MS]"},
                      Malformed{"WithinBadTime", "expect display \"    \" within 1s\n", 1,
                                "within takes a whole number of milliseconds"},
                      Malformed{"NotWithin", "expect display \"    \" after 5\n", 1,
                                "unexpected 'after': expect display \"TEXT\" [within MS]"},
                      Malformed{"WithinTwice", "expect tone 500 within 5 5\n", 1, "unexpected '5'"},
                      Malformed{"FaultAfterWithin", "expect tone off within 5\nfault lse\n", 2,
                                "before time first advances"},
                      Malformed{"ForgetWhat", "forget tones\n", 1, "'forget beeps' drops the beeps"},
                      Malformed{"ForgetNothing", "forget\n", 1, "missing argument: forget beeps"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ScenarioParser, WaitsWithinAndForgettingBeeps) {
  const Scenario s = parsed(
      "expect display \"   h\" within 2500\n"
      "expect tone 500 within 100\n"
      "expect tone off within 0\n"
      "forget beeps\n"
      "at 0\n");
  ASSERT_EQ(s.steps.size(), 5U);
  // The file gives milliseconds and the step holds microseconds: 2500 becomes 2'500'000.
  EXPECT_EQ(std::get<scenario::ExpectDisplay>(s.steps[0].action).withinUs, 2'500'000U);
  EXPECT_EQ(std::get<scenario::ExpectTone>(s.steps[1].action).withinUs, 100'000U);
  EXPECT_DOUBLE_EQ(*std::get<scenario::ExpectTone>(s.steps[1].action).hz, 500.0);
  // `within 0` is kept as a value of 0 and stays distinct from an expectation without `within`,
  // which has no value, as the last check shows.
  EXPECT_EQ(std::get<scenario::ExpectTone>(s.steps[2].action).withinUs, 0U);
  EXPECT_TRUE(std::holds_alternative<scenario::ForgetBeeps>(s.steps[3].action));
  // After a wait of unknown length, `at` is a step of its own even at the
  // time the file has reached.
  const auto& at = std::get<scenario::AdvanceTo>(s.steps[4].action);
  // The flag marks the target time as counted from the start; how long the waits before it will
  // take is not known while parsing.
  EXPECT_TRUE(at.absolute);
  EXPECT_EQ(at.time, 0U);
  // Makes sure there is a step before the next check reads the first one.
  EXPECT_FALSE(parsed("expect display \"    \"\n").steps.empty());
  EXPECT_TRUE(
      std::get<scenario::ExpectDisplay>(parsed("expect display \"    \"\n").steps[0].action).withinUs ==
      std::nullopt);
}

TEST(ScenarioParser, TickStartAndAByteOrderMark) {
  // The mark is removed before the first line is read, so the '#' still starts a comment. Neither
  // counts as a command, and tick-start remains the first.
  const Scenario s = parsed("\xEF\xBB\xBF# saved with a byte-order mark\ntick-start 4294967000\nwait 5\n");
  EXPECT_EQ(s.options.tickStartMs, 4294967000U);
  // Tells a value given in the file from the default, which the number alone could not do if the
  // file gave the default itself.
  EXPECT_TRUE(s.tickStartGiven);
  // Only the wait counts towards the end time; the counter's start does not shift it.
  EXPECT_EQ(s.endTime, 5000U);
  EXPECT_FALSE(parsed("wait 5\n").tickStartGiven);
}

// Whatever the file holds, a message quotes it printably and briefly.
TEST(ScenarioParser, MessagesQuoteInputSafelyAndShort) {
  struct Case {
    // A std::string, as one text holds a NUL in the middle and passes its length of 8 to keep what
    // follows.
    std::string text;
    std::string message;
  };
  // One byte-order mark is dropped, so the second one turns up in the command's name as
  // \xef\xbb\xbf. Control bytes are written as hex, and a quote or backslash gets a backslash so
  // that the end of the quotation stays clear. The last text has 1 << 20 nines: the message shows
  // the start of them and the full size, 1048576 bytes.
  const Case cases[] = {
      {std::string("wa\0it 5\n", 8), "unknown command 'wa\\x00it'"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFwait 5\n", "unknown command '\\xef\\xbb\\xbfwait'"},
      {"press S\x1b[2J\n", "unknown key 'S\\x1b[2J'"},
      {"tap 'S1\\\n", "unknown key '\\'S1\\\\'"},
      {"expect display \"abc\x7f\"\n", "byte 0x7f has no shape"},
      {"knob RES2 " + std::string(1 << 20, '9') + "\n",
       "knob position '9999999999999999999999999999999999999999...' (1048576 bytes) is out of range"},
  };
  for (const Case& c : cases) {
    const auto result = scenario::parseScenario(c.text);
    const auto* error = std::get_if<ParseError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    // Holds for the megabyte of digits too, so the input's length does not carry over into the
    // message.
    EXPECT_LT(error->message.size(), 200U);
    // Bytes from 0x80 up fail as well: where char is signed they are negative and below 0x20,
    // where it is unsigned they are above 0x7F.
    for (char ch : error->message) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << error->message;
  }
}

TEST(ScenarioParser, FaultAllowedAfterWaitZero) {
  // The rule is about time moving, not about which commands came before: waiting 0 ms and `at 0`
  // leave the file at 0, so the fault can still be set before the board starts.
  EXPECT_TRUE(parsed("wait 0\nat 0\nfault lse\nwait 5\n").options.lseFault);
}

}  // namespace
