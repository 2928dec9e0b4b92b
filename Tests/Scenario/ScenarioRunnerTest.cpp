// Running a scenario against a scripted target: expectations, the first
// failure with its message, key timing, and the trace.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "FakeTarget.h"
#include "ScenarioParser.h"
#include "ScenarioRunner.h"
#include "ShownText.h"

namespace {

using board::TimeUs;
using scenario::RunOutcome;
using scenariotest::shownText;
using testsupport::FakeTarget;

// A text that doesn't parse is recorded as a test failure with its line and message, and a
// default-constructed scenario is returned. ADD_FAILURE doesn't leave the function, so the caller
// still runs that scenario and its own checks may fail as well; the parse message is the one to
// read first.
scenario::Scenario parsed(const std::string& text) {
  auto result = scenario::parseScenario(text);
  if (const auto* error = std::get_if<scenario::ParseError>(&result)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message;
    return {};
  }
  return std::get<scenario::Scenario>(std::move(result));
}

// A target that greets with "hi" at 100 ms, beeps 499.75 Hz from 200 ms to
// 300 ms, then 249.94 Hz from 400 ms for 50 ms.
class ScriptedTarget : public FakeTarget {
 public:
  // Tone 0 ends a beep, so the two beeps last 100 ms and 50 ms. The frequencies are slightly off
  // 500 and 250 Hz so that tests can ask for round numbers and still exercise the tolerance, and
  // can tell measured from expected values in messages.
  ScriptedTarget() {
    at(100000, [](FakeTarget& t) { t.show(shownText("  hi")); });
    at(200000, [](FakeTarget& t) { t.tone(499.75); });
    at(300000, [](FakeTarget& t) { t.tone(0); });
    at(400000, [](FakeTarget& t) { t.tone(249.94); });
    at(450000, [](FakeTarget& t) { t.tone(0); });
  }
};

// Runs a text on the caller's target without resetting it, so a second run on the same target
// carries on from the time the first one reached. Without a stream no trace is made, and detail
// then has no effect.
RunOutcome run(FakeTarget& target, const std::string& text, std::ostream* traceOut = nullptr,
               scenario::TraceDetail detail = scenario::TraceDetail::Settled) {
  // Declared ahead of the runner, which gets a pointer to it, so that the trace is destroyed after
  // the runner.
  std::optional<scenario::RunTrace> trace;
  if (traceOut != nullptr) trace.emplace(*traceOut, detail);
  scenario::ScenarioRunner runner(target, trace ? &*trace : nullptr);
  return runner.run(parsed(text));
}

// An expectation of beeps uses up what it has matched, even a beep still sounding. The one at 250
// ms takes the first beep, so the next finds just 250@50 at 500 ms, and the bare form after it
// passes because nothing is left. Leaving out the length, as in "500", accepts a beep that hasn't
// ended.
TEST(ScenarioRunner, PassesWhenEveryExpectationHolds) {
  ScriptedTarget target;
  const RunOutcome outcome = run(target,
                                 "expect display \"    \"\n"
                                 "at 150\n"
                                 "expect display \"  hi\"\n"
                                 "at 250\n"
                                 "expect tone 500\n"
                                 "expect beeps 500\n"
                                 "at 500\n"
                                 "expect tone off\n"
                                 "expect beeps 250@50\n"
                                 "expect beeps\n"
                                 "expect running\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_EQ(outcome.expectations, 8);
  EXPECT_EQ(target.now(), 500000U);
}

// One failing scenario. The line counts from 1 within the text, and the message is compared in
// full, so a change of wording or number format in the runner has to be repeated in the cases.
struct Failure {
  const char* name;
  const char* text;
  int line;
  const char* message;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter by its name; its fallback for a struct it can't print is a dump of bytes.
void PrintTo(const Failure& value, std::ostream* os) {
  *os << value.name;
}

class ScenarioRunnerFails : public ::testing::TestWithParam<Failure> {};

TEST_P(ScenarioRunnerFails, AtTheFirstFailedExpectationWithWhatWasFound) {
  const Failure& f = GetParam();
  ScriptedTarget target;
  const RunOutcome outcome = run(target, f.text);
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.line, f.line);
  EXPECT_EQ(outcome.message, f.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioRunnerFails,
    ::testing::Values(
        Failure{"Display", "at 150\nexpect display \"  h1\"\n", 2,
                "expected display \"  h1\", got \"  hi\" at t=150 ms"},
        Failure{"DisplayDot", "at 150\nexpect display \"  hi\"\nexpect display \"  h.i\"\n", 3,
                "expected display \"  h.i\", got \"  hi\" at t=150 ms"},
        Failure{"ToneOff", "at 250\nexpect tone off\n", 2, "expected tone off, got 499.75 Hz at t=250 ms"},
        Failure{"ToneSilent", "at 350\nexpect tone 500\n", 2, "expected tone 500 Hz, got off at t=350 ms"},
        Failure{"ToneBeyondOnePercent", "at 250\nexpect tone 505\n", 2,
                "expected tone 505 Hz, got 499.75 Hz at t=250 ms"},
        Failure{"BeepStillSounding", "at 250\nexpect beeps 500@100\n", 2,
                "expected beeps 500@100, got 499.75 (still sounding) at t=250 ms"},
        Failure{"BeepLength", "at 500\nexpect beeps 500@97 250@50\n", 2,
                "expected beeps 500@97 250@50, got 499.75@100 249.94@50 at t=500 ms"},
        Failure{"BeepCount", "at 500\nexpect beeps 500\n", 2,
                "expected beeps 500, got 499.75@100 249.94@50 at t=500 ms"},
        Failure{"NoBeepsExpected", "at 350\nexpect beeps 500@100\nat 500\nexpect beeps\n", 4,
                "expected no beeps, got 249.94@50 at t=500 ms"},
        Failure{"BeepsNone", "expect beeps 500\n", 1, "expected beeps 500, got none at t=0 ms"},
        Failure{"Halted", "wait 10\nexpect halted\n", 2, "expected halted, got running at t=10 ms"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ScenarioRunner, ToleranceOfTonesAndBeepLengths) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {
      // 499.75 Hz sounds: within 1 % of 494.81 .. 504.79 Hz.
      {"at 250\nexpect tone 504.79\n", true},         {"at 250\nexpect tone 494.81\n", true},
      {"at 250\nexpect tone 504.8\n", false},         {"at 250\nexpect tone 494.8\n", false},
      {"at 500\nexpect beeps 500@98 250@52\n", true}, {"at 500\nexpect beeps 500@102 250@48\n", true},
      {"at 500\nexpect beeps 500@97.9 250\n", false}, {"at 500\nexpect beeps 500 250@52.1\n", false},
  };
  for (const Case& c : cases) {
    // A new target for each case, since the clock and the beeps heard would otherwise carry over
    // from the case before.
    ScriptedTarget target;
    EXPECT_EQ(run(target, c.text).passed, c.passes) << c.text;
  }
}

TEST(ScenarioRunner, StopsAtTheFirstFailure) {
  ScriptedTarget target;
  // The steps after the failed line must leave no mark: the clock stays at 50 ms instead of going
  // on to 900, and S1 is never pressed.
  const RunOutcome outcome = run(target, "at 50\nexpect display \"8888\"\npress S1\nat 900\n");
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(target.now(), 50000U);
  EXPECT_FALSE(target.board().isHeld(board::Key::S1));
}

// Time runs on after a halt, so the failure is dated 10 ms although the processor stopped at 5.
// The reason is appended in brackets when something else was expected, but is part of the found
// state when the expectation was about running.
TEST(ScenarioRunner, MentionsAHaltInAFailure) {
  FakeTarget target;
  target.at(5000, [](FakeTarget& t) { t.halt("Error_Handler"); });
  const RunOutcome failed = run(target, "at 10\nexpect display \"0000\"\n");
  EXPECT_EQ(failed.message,
            "expected display \"0000\", got \"    \" at t=10 ms (the processor has halted: Error_Handler)");

  FakeTarget again;
  again.at(5000, [](FakeTarget& t) { t.halt("Error_Handler"); });
  EXPECT_EQ(run(again, "at 10\nexpect running\n").message,
            "expected running, got halted (Error_Handler) at t=10 ms");
  FakeTarget third;
  third.at(5000, [](FakeTarget& t) { t.halt("Error_Handler"); });
  EXPECT_TRUE(run(third, "at 10\nexpect halted\n").passed);
}

// The person's actions reach the board at the scenario's times: tap holds a
// key 60 ms, hold 1100 ms by default, and knobs move when told.
TEST(ScenarioRunner, KeysAndKnobsReachTheBoardAtTheirTimes) {
  FakeTarget target;
  std::vector<std::pair<TimeUs, std::string>> seen;
  bool wasHeld[16] = {};
  // Read before the run starts, so that the knob's initial position isn't recorded as a change.
  std::uint16_t lastRes2 = sim::knobReading(target.board(), board::Knob::RES2);
  // Records changes from tick to tick. A step acts after the tick of its own ms, so its effect is
  // seen one ms later: S5 goes down at 10 ms and is noted at 11. Keys are looked at before the
  // knob, which puts +S0 ahead of RES2=7 at 1292 although the scenario sets the knob first.
  target.onTick = [&](FakeTarget& t) {
    for (int k = 0; k < 16; ++k) {
      const bool held = t.board().isHeld(static_cast<board::Key>(k));
      if (held != wasHeld[k]) seen.emplace_back(t.now() / 1000, (held ? "+S" : "-S") + std::to_string(k));
      wasHeld[k] = held;
    }
    if (sim::knobReading(t.board(), board::Knob::RES2) != lastRes2) {
      lastRes2 = sim::knobReading(t.board(), board::Knob::RES2);
      seen.emplace_back(t.now() / 1000, "RES2=" + std::to_string(lastRes2));
    }
  };
  const RunOutcome outcome =
      run(target, "at 10\ntap S5\nhold S15\nknob RES2 2\nwait 1\nadc RES2 7\nhold S0 30\n");
  EXPECT_TRUE(outcome.passed);
  // Tap and hold are followed by a 60 ms pause before the next step. S5 is down from 10 to 70 ms,
  // S15 goes down at 130 and up at 1230, and the knob turns at 1290. Setting a knob takes no time,
  // so after the 1 ms wait the raw value 7 and S0 both arrive at 1291.
  const std::vector<std::pair<TimeUs, std::string>> expected = {
      {11, "+S5"},         {71, "-S5"},   {131, "+S15"},    {1231, "-S15"},
      {1291, "RES2=1535"}, {1292, "+S0"}, {1292, "RES2=7"}, {1322, "-S0"}};
  EXPECT_EQ(seen, expected);
}

// The trace shows what a person sees: "   i" lasts 1 ms on its way to
// "  hi" and is left out; every ms's display is there on request.
TEST(ScenarioRunner, TraceShowsDisplayAndBeepsTheSameWhateverTheWaits) {
  // The digits change one per ms, the rightmost at 100 ms and its neighbour at 101, which is where
  // the passing "   i" comes from. It has to appear at the finer detail and be missing at the
  // other.
  for (const auto detail : {scenario::TraceDetail::Settled, scenario::TraceDetail::EveryMs}) {
    std::ostringstream oneWait;
    std::ostringstream manyWaits;
    {
      ScriptedTarget target;
      run(target, "wait 500\n", &oneWait, detail);
    }
    {
      ScriptedTarget target;
      // Stops at 150, 151, 333 and 500 ms: inside a lasting display, between the beeps and at the
      // same end as the single wait. What is traced mustn't depend on where a step happens to end.
      run(target, "wait 150\nwait 1\nat 333\nwait 167\n", &manyWaits, detail);
    }
    EXPECT_EQ(oneWait.str(), manyWaits.str());
    const std::string brief =
        detail == scenario::TraceDetail::EveryMs ? "     100.000 ms  display \"   i\"\n" : "";
    EXPECT_EQ(oneWait.str(), "       0.000 ms  display \"    \"\n" + brief +
                                 "     101.000 ms  display \"  hi\"\n"
                                 "     200.000 ms  beep 499.75 Hz\n"
                                 "     300.000 ms  beep ends after 100 ms\n"
                                 "     400.000 ms  beep 249.94 Hz\n"
                                 "     450.000 ms  beep ends after 50 ms\n");
  }
}

// The person's inputs take their place among what the board did, so that a
// trace lines up with its scenario.
TEST(ScenarioRunner, TraceShowsTheInputsInTimeOrder) {
  FakeTarget target;
  target.at(150000, [](FakeTarget& t) { t.show(shownText("   1")); });
  target.at(175000, [](FakeTarget& t) { t.show(shownText("  12")); });
  std::ostringstream trace;
  run(target, "fault lse\nat 100\ntap S1\nknob RES2 2\nadc RES1 1000\nhold S15 10\nat 300\n", &trace);
  EXPECT_EQ(trace.str(),
            "       0.000 ms  display \"    \"\n"
            "       0.000 ms  fault lse\n"
            "     100.000 ms  press S1\n"
            "     152.000 ms  display \"   1\"\n"
            "     160.000 ms  release S1\n"
            "     177.000 ms  display \"  12\"\n"
            "     220.000 ms  knob RES2 2\n"
            "     220.000 ms  adc RES1 1000\n"
            "     220.000 ms  press S15\n"
            "     230.000 ms  release S15\n");
}

TEST(ScenarioRunner, TraceReportsAHalt) {
  FakeTarget target;
  target.at(2000, [](FakeTarget& t) { t.halt("HardFault_Handler"); });
  std::ostringstream trace;
  run(target, "wait 3\n", &trace);
  EXPECT_NE(trace.str().find("       2.000 ms  halted: HardFault_Handler\n"), std::string::npos)
      << trace.str();
}

}  // namespace

namespace {

// The display's address lines move while a digit is lit: the run fails at
// the line where the glitch has happened, whatever is expected there.
TEST(ScenarioRunner, FailsWhenTheDisplayGlitches) {
  FakeTarget target;
  target.at(120000, [](FakeTarget& t) {
    testsupport::BoardPins pins(t.board());
    // With the enable line on, the address line is driven low and then high, so it changes at
    // least once whatever level it had before.
    pins.set(t.now(), board::Net::IC1_EN, true);
    pins.set(t.now(), board::Net::IC1_A, false);
    pins.set(t.now(), board::Net::IC1_A, true);
    pins.set(t.now(), board::Net::IC1_EN, false);
  });
  const RunOutcome outcome = run(target,
                                 "at 100\n"
                                 "expect running\n"
                                 "at 200\n"
                                 "expect running\n");
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.line, 3);
  EXPECT_EQ(outcome.message.rfind("expected a display without glitches, got ", 0), 0u) << outcome.message;
  EXPECT_NE(outcome.message.find(" by t=200 ms"), std::string::npos) << outcome.message;
}

}  // namespace

namespace {

// `within` waits only as long as it must; the steps after it keep their
// distances from it, and an `at` that the wait overran fails.
TEST(ScenarioRunner, WithinWaitsUntilItHoldsAndTheRunGoesOnFromThere) {
  ScriptedTarget target;
  std::vector<TimeUs> pressedAt;
  bool held = false;
  target.onTick = [&](FakeTarget& t) {
    // Notes the moment S1 goes down, not each ms it stays down, since the scenario never releases
    // it.
    if (t.board().isHeld(board::Key::S1) && !held) pressedAt.push_back(t.now());
    held = t.board().isHeld(board::Key::S1);
  };
  // The waits end at 101 ms for the display, 400 for the tone and 450 for silence. The 500 Hz beep
  // from 200 to 300 ms falls within the second wait and doesn't satisfy it. S1 is pressed at 111
  // ms and seen by the tick at 112.
  const RunOutcome outcome = run(target,
                                 "at 50\n"
                                 "expect display \"  hi\" within 500\n"
                                 "wait 10\n"
                                 "press S1\n"
                                 "expect tone 250 within 1000\n"
                                 "expect tone off within 100\n"
                                 "at 460\n"
                                 "expect display \"  hi\"\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_EQ(outcome.expectations, 4);
  EXPECT_EQ(pressedAt, (std::vector<TimeUs>{112000})) << "10 ms after the display was seen at 101 ms";
  EXPECT_EQ(target.now(), 460000U);

  // The wait itself succeeds at 400 ms; it is the following step to 300 that fails, as that time
  // has already gone by.
  ScriptedTarget late;
  const RunOutcome overrun = run(late, "expect tone 250 within 1000\nat 300\n");
  EXPECT_FALSE(overrun.passed);
  EXPECT_EQ(overrun.line, 2);
  EXPECT_NE(overrun.message.find("got t=400 ms already"), std::string::npos) << overrun.message;
}

// Unlike the settled trace, the failure message names even a display that lasted 1 ms, here "   2"
// on the way to "  12". The second run goes on from 25 ms on the same target, so its 20 ms end at
// 45, after the 1000 Hz beep has come and gone.
TEST(ScenarioRunner, WithinFailsWithWhatWasShownAndHeard) {
  FakeTarget target;
  target.at(10000, [](FakeTarget& t) { t.show(shownText("   1")); });
  target.at(20000, [](FakeTarget& t) { t.show(shownText("  12")); });
  target.at(30000, [](FakeTarget& t) { t.tone(1000); });
  target.at(35000, [](FakeTarget& t) { t.tone(0); });
  const RunOutcome display = run(target, "expect display \"1234\" within 25\n");
  EXPECT_EQ(display.message,
            "expected display \"1234\" within 25 ms, got \"  12\" (before it \"    \", \"   1\", \"   2\") "
            "at t=25 ms");
  const RunOutcome tone = run(target, "expect tone 500 within 20\n");
  EXPECT_EQ(tone.message, "expected tone 500 Hz within 20 ms, got off (beeps meanwhile: 1000 Hz) at t=45 ms");
}

// A long wait names the last few displays only.
TEST(ScenarioRunner, WithinNamesTheLastDisplaysOfALongWait) {
  FakeTarget target;
  const char* const texts[] = {"   0", "   1", "   2", "   3", "   4",
                               "   5", "   6", "   7", "   8", "   9"};
  for (int i = 0; i < 10; ++i) {
    const char* text = texts[i];
    // The pointer is captured by value because the event runs after this loop's variables are
    // gone; the literal it points to outlives them. At 30 ms apart each text is fully shown before
    // the next.
    target.at(static_cast<TimeUs>(30000 * (i + 1)), [text](FakeTarget& t) { t.show(shownText(text)); });
  }
  const RunOutcome outcome = run(target, "expect display \"1234\" within 400\n");
  // Five earlier displays are named, oldest first, and the dots stand for those before them: the
  // blank one and "   0" to "   3".
  EXPECT_EQ(
      outcome.message,
      "expected display \"1234\" within 400 ms, got \"   9\" (before it ... \"   4\", \"   5\", \"   6\", "
      "\"   7\", \"   8\") at t=400 ms");
}

// A beep shorter than the wait's steps is heard all the same.
TEST(ScenarioRunner, WithinHearsABeepThatHasEndedAgain) {
  // The tone is off at 10 ms and again at 11, so looking at the current tone at whole ms would
  // miss it; the wait has to consider the beeps that occurred as well.
  FakeTarget target;
  target.at(10200, [](FakeTarget& t) { t.tone(500); });
  target.at(10700, [](FakeTarget& t) { t.tone(0); });
  const RunOutcome outcome = run(target, "at 10\nexpect tone 500 within 5\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ScenarioRunner, ForgetBeepsDropsThemUncounted) {
  ScriptedTarget target;
  EXPECT_TRUE(run(target, "at 350\nforget beeps\nat 500\nexpect beeps 250@50\n").passed);
  ScriptedTarget sounding;
  // One still sounding is forgotten too: it began before the `forget`.
  EXPECT_TRUE(run(sounding, "at 250\nforget beeps\nat 500\nexpect beeps 250@50\n").passed);
  ScriptedTarget none;
  const RunOutcome outcome = run(none, "at 500\nforget beeps\nexpect beeps\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_EQ(outcome.expectations, 1) << "forgetting is no expectation";
}

}  // namespace

namespace {

// One round takes 220 ms: 60 ms held, the 60 ms pause after a tap and the wait of 100. The 100 ms
// beep that answers a tap is therefore over before the next tap.
std::string taps(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "tap S1\nwait 100\n";
  return text;
}

// However long the run, the board keeps the beep now sounding and no more;
// `expect beeps` and `forget beeps` still see every beep since the last.
TEST(ScenarioRunnerBeeps, TheBoardsListStaysShortThroughALongRun) {
  FakeTarget target{FakeTarget::KeyEcho{}};
  const RunOutcome outcome =
      run(target, taps(300) + "forget beeps\n" + taps(3) + "expect beeps 500@100 500@100 500@100\n" +
                      taps(300) + "expect running\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_LE(target.board().beeps().size(), 1U);
  // 300, 3 and 300 taps give 603 beeps, so the ones dropped and the ones kept must add up to that;
  // a beep lost or counted twice would show here.
  EXPECT_EQ(target.board().beepsDropped() + target.board().beeps().size(), 603U);
}

// A failed `expect beeps` lists a few beeps of each side and says how many
// there are, however long the expectation.
TEST(ScenarioRunnerBeeps, AFailedExpectationIsCutShort) {
  FakeTarget target{FakeTarget::KeyEcho{}};
  std::string expectation = "expect beeps";
  for (int i = 0; i < 1000; ++i) expectation += " 500@100";
  const RunOutcome outcome = run(target, taps(20) + expectation + "\n");
  // Stops the test if the run passed, because the checks below are about a failure message.
  // Written out in full, the 1000 expected beeps alone would take about 8000 characters, far
  // beyond the limit of 400.
  ASSERT_FALSE(outcome.passed);
  EXPECT_LT(outcome.message.size(), 400U) << outcome.message;
  EXPECT_NE(outcome.message.find("expected beeps 500@100 500@100"), std::string::npos) << outcome.message;
  EXPECT_NE(outcome.message.find("... (1000 beeps), got 500@100 500@100"), std::string::npos)
      << outcome.message;
  EXPECT_NE(outcome.message.find("... (20 beeps) at t="), std::string::npos) << outcome.message;
}

// Beeps ended and dropped by the board in the middle of a run are still
// reported by the trace, in order.
TEST(ScenarioRunnerBeeps, TheTraceReportsEveryBeepThoughTheBoardDropsThem) {
  FakeTarget target{FakeTarget::KeyEcho{}};
  std::ostringstream trace;
  const RunOutcome outcome = run(target, taps(5) + "expect running\n", &trace);
  EXPECT_TRUE(outcome.passed) << outcome.message;
  const std::string text = trace.str();
  std::size_t beeps = 0, ends = 0;
  // Both kinds of trace line begin with "beep ", so the search finds starts and ends alike, and
  // the 16 characters of "beep ends after " tell them apart. Five taps must give five of each.
  for (std::size_t at = text.find("beep "); at != std::string::npos; at = text.find("beep ", at + 1)) {
    if (text.compare(at, 16, "beep ends after ") == 0) {
      ++ends;
    } else {
      ++beeps;
    }
  }
  EXPECT_EQ(beeps, 5U) << text;
  EXPECT_EQ(ends, 5U) << text;
}

}  // namespace
