// The browser view without a browser: what a tab may send, how the board's
// thread carries it out in virtual time, and the board's picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "BoardDriver.h"
#include "BoardState.h"
#include "BoardSvg.h"
#include "CalcView.h"
#include "ClientMessage.h"
#include "FakeTarget.h"
#include "InputQueue.h"
#include "KnobPositions.h"
#include "WebUi.h"

namespace {

using board::Key;
using board::Knob;
using web::BoardDriver;

// A message as text again, to compare with a table.
std::string describe(const web::ClientMessage& message) {
  // The generic lambda is compiled once for each alternative of the variant, and if constexpr
  // drops the branches that do not fit its type. The last else takes whatever is left and reads
  // m.us, so a new alternative without that member will not compile until it gets a branch of its
  // own.
  return std::visit(
      [](const auto& m) -> std::string {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, web::KeyContact>) {
          return std::string(m.down ? "press " : "release ") + std::string(board::keyName(m.key));
        } else if constexpr (std::is_same_v<T, web::TypedKey>) {
          // The input is printed as its number, so "type +" reads back as "type 43" and the named
          // keys compare with live's constants.
          return "type " + std::to_string(m.input);
        } else if constexpr (std::is_same_v<T, web::KnobTurn>) {
          return "knob " + std::string(board::knobName(m.knob)) + " " + std::to_string(m.position);
        } else if constexpr (std::is_same_v<T, web::SpeedChange>) {
          return std::string("speed ") + live::speedName(m.speed);
        } else if constexpr (std::is_same_v<T, web::PauseChange>) {
          return std::string("pause ") + (m.paused ? "on" : "off");
        } else if constexpr (std::is_same_v<T, web::StepBack>) {
          return "back";
        } else {
          return "step " + std::to_string(m.us) + " us";
        }
      },
      message);
}

// Each request goes through the parser and back through describe(). Most rows return unchanged;
// typed keys come back as codes, and a step in milliseconds comes back in microseconds, so 60000
// becomes 60000000.
TEST(ClientMessage, ReadsEveryRequest) {
  const struct {
    std::string text;
    std::string read;
  } cases[] = {
      {"press S7", "press S7"},
      {"release S15", "release S15"},
      {"type +", "type 43"},
      {"type enter", "type " + std::to_string(live::kInputEnter)},
      {"type backspace", "type " + std::to_string(live::kInputBackspace)},
      {"type space", "type 32"},
      {"type ]", "type 93"},
      {"knob RES2 3", "knob RES2 3"},
      {"knob RES1 0", "knob RES1 0"},
      {"speed fastest", "speed fastest"},
      {"speed 10x", "speed 10x"},
      {"pause on", "pause on"},
      {"back", "back"},
      {"step 60000", "step 60000000 us"},
  };
  for (const auto& c : cases) {
    const web::ParsedMessage parsed = web::parseClientMessage(c.text);
    ASSERT_TRUE(parsed.message) << c.text << ": " << parsed.error;
    EXPECT_EQ(describe(*parsed.message), c.read) << c.text;
  }
}

// Each row breaks one rule of the request format: spacing, number of words, names, character set,
// ranges or length. Names are case-sensitive, and a number too long for 64 bits is refused like
// any other time out of range.
TEST(ClientMessage, RefusesMalformedMessagesSayingWhy) {
  const struct {
    std::string text;
    // Part of the expected error, looked for with find(), so the wording around it may change. The
    // row with a zero byte passes the length 9 explicitly, because a std::string made from the
    // bare literal would end before that byte.
    std::string why;
  } cases[] = {
      {"", "words separated by single spaces"},
      {"press  S1", "words separated by single spaces"},
      {"press S1 ", "words separated by single spaces"},
      {"press S1 S2 S3", "words separated by single spaces"},
      {"press", "press needs one key"},
      {"press S16", "no key 'S16'"},
      {"press s1", "no key 's1'"},
      {"type", "type needs one key"},
      {"type \t", "not printable ASCII"},
      {std::string("type \xc3\xa9"), "not printable ASCII"},
      {std::string("press S1\0", 9), "not printable ASCII"},
      {"type ab", "unknown key 'ab'"},
      {"knob RES3 0", "no knob 'RES3'"},
      {"knob RES1 2", "RES1 has positions 0 to 1, not '2'"},
      {"knob RES2 -1", "RES2 has positions 0 to 3"},
      {"knob RES2 1x", "RES2 has positions 0 to 3"},
      {"speed 2x", "1x, 10x or fastest, not '2x'"},
      {"pause maybe", "pause needs on or off"},
      {"back 2", "back takes nothing after it"},
      {"step 0", "step needs a time in ms, 1 to 60000"},
      {"step 60001", "step needs a time in ms"},
      {"step 99999999999999999999999", "step needs a time in ms"},
      {"reboot now", "unknown request 'reboot'"},
      {std::string(65, 'x'), "65 bytes, longer than 64"},
  };
  for (const auto& c : cases) {
    const web::ParsedMessage parsed = web::parseClientMessage(c.text);
    EXPECT_FALSE(parsed.message) << c.text;
    EXPECT_NE(parsed.error.find(c.why), std::string::npos) << c.text << ": " << parsed.error;
  }
}

// A bare port means the loopback address 127.0.0.1. An IPv6 address needs both brackets, which are
// stripped from the result; host names are refused, even localhost. Port 0 is accepted and 65536
// is one too many.
TEST(WebAddress, ReadsAddressAndPort) {
  const struct {
    std::string text;
    std::string address;
    int port;  // -1: refused
  } cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"[::1]:9000", "::1", 9000},
      {":80", "", -1},
      {"127.0.0.1:65536", "", -1},
      {"127.0.0.1:", "", -1},
      {"localhost:http", "", -1},
      {"999.1.1.1:0", "", -1},
      {"localhost:8080", "", -1},
      {"[::1:9000", "", -1},
      {"-1", "", -1},
  };
  for (const auto& c : cases) {
    const web::WebAddress address = web::parseWebAddress(c.text);
    // A refused row checks just that some error text is there; address and port are not compared.
    if (c.port < 0) {
      EXPECT_FALSE(address.error.empty()) << c.text;
    } else {
      EXPECT_EQ(address.error, "") << c.text;
      EXPECT_EQ(address.address, c.address) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
    }
  }
}

// The capacity of 2 is used up by two pushes, so the third returns an empty optional instead of a
// sequence number. pushGone still gets its entry in, since a lost departure would leave the keys
// of a closed tab held.
TEST(InputQueue, RefusesInputsWhenFullButNeverADeparture) {
  web::InputQueue queue(2);
  EXPECT_EQ(queue.push(1, web::PauseChange{true}), 1U);
  EXPECT_EQ(queue.push(2, web::PauseChange{false}), 2U);
  EXPECT_FALSE(queue.push(1, web::PauseChange{true}));
  queue.pushGone(2);
  // Each pop() takes one entry off the front, so these lines depend on their order: client 1's
  // input, input number 2, the departure, then empty.
  EXPECT_EQ(queue.pop()->client, 1);
  EXPECT_EQ(queue.pop()->seq, 2U);
  EXPECT_TRUE(std::holds_alternative<web::ClientGone>(queue.pop()->what));
  EXPECT_FALSE(queue.pop());
}

// A paused board driven only by the inputs of the test.
class Driver : public ::testing::Test {
 protected:
  // Parses a line as a tab's message and queues it without touching sent_; the test adds one after
  // each call. A failing ASSERT here leaves this helper but not the test that called it.
  void send(int client, const std::string& line) {
    const web::ParsedMessage parsed = web::parseClientMessage(line);
    ASSERT_TRUE(parsed.message) << parsed.error;
    ASSERT_TRUE(queue.push(client, *parsed.message));
  }
  // A departure takes a sequence number as well, so the tests count it in sent_ just like an
  // input.
  void gone(int client) { queue.pushGone(client); }
  // Frames until every input has been taken and every step run (bounded).
  web::BoardState run() {
    // The bound turns a driver that stops making progress into a failed test instead of an endless
    // loop.
    for (int frame = 0; frame < 1000; ++frame) {
      driver.takeInputs(queue, BoardDriver::Clock::now());
      driver.advance(BoardDriver::Clock::now() + std::chrono::seconds(1));
      const web::BoardState state = driver.state(BoardDriver::Clock::now());
      // This is an equality, so sent_ must match the number of queued entries exactly: with a
      // count too high the loop runs out of frames, and with one too low it can return early or
      // miss the match.
      if (state.done == lastSeq()) return state;
    }
    // ADD_FAILURE records the failure and carries on; the ASSERT macros return without a value and
    // so cannot be used in a function that returns a state.
    ADD_FAILURE() << "the inputs were not carried out";
    return driver.state(BoardDriver::Clock::now());
  }
  std::uint64_t lastSeq() const { return sent_; }
  std::string shown() { return live::displayText(target.board().display(target.now())); }

  // Declared before driver because members are initialized in order of declaration and driver's
  // initializer uses target.
  testsupport::FakeTarget target{testsupport::FakeTarget::KeyEcho{}};
  web::InputQueue queue{64};
  // The true starts the driver paused, so virtual time moves by the step requests a test sends and
  // the results do not depend on the speed of the host.
  BoardDriver driver{target, live::Speed::RealTime, true, BoardDriver::Clock::now()};
  std::uint64_t sent_ = 0;
};

// The steps add up to 50 + 300 + 100 = 450 ms, the 450'000 us expected below. The fake firmware
// shows the key in two digits, then the time held in tenths of a second, so 300 ms reads 03.
TEST_F(Driver, AKeyIsHeldForTheVirtualTimeBetweenPressAndRelease) {
  for (const char* line : {"step 50", "press S7", "step 300", "release S7", "step 100"}) {
    send(1, line);
    ++sent_;
  }
  const web::BoardState state = run();
  EXPECT_EQ(shown(), "0703");  // key 7, held 0.3 s
  EXPECT_EQ(state.now, 450'000U);
  EXPECT_FALSE(target.board().isHeld(Key::S7));
}

TEST_F(Driver, AKeyHeldFromTwoTabsIsLetGoWhenTheLastOneLeaves) {
  for (const char* line : {"press S3", "step 100"}) {
    send(1, line);
    ++sent_;
  }
  send(2, "press S3");
  ++sent_;
  gone(1);
  ++sent_;
  // This run in the middle is needed to look at the key after the first tab has gone and before
  // the second goes.
  run();
  EXPECT_TRUE(target.board().isHeld(Key::S3));
  gone(2);
  ++sent_;
  // A third tab asks for the time, since both holders have left.
  send(3, "step 100");
  ++sent_;
  run();
  EXPECT_FALSE(target.board().isHeld(Key::S3));
  // Key 3 held for 100 ms: the second press and the departures take no virtual time, so just the
  // first step counts.
  EXPECT_EQ(shown(), "0301");
}

// Both keys are queued at time 0. S1 is down from 0 to 80 ms, then comes a gap of 60 ms, so S2
// goes down at 140 ms: not yet held after the first step, at 100 ms, but held after the second, at
// 200 ms.
TEST_F(Driver, TypedKeysArePressedOneAtATimeLikeAFinger) {
  for (const char* line : {"type 1", "type 2", "step 100"}) {
    send(1, line);
    ++sent_;
  }
  web::BoardState state = run();
  EXPECT_EQ(shown(), "0101");  // S1 pressed for 80 ms
  EXPECT_FALSE(target.board().isHeld(Key::S2));
  send(1, "step 100");
  ++sent_;
  state = run();
  EXPECT_TRUE(target.board().isHeld(Key::S2));  // 60 ms after S1 let go
  send(1, "step 1000");
  ++sent_;
  state = run();
  // S2 was let go at 220 ms, well inside the last step, after the same 80 ms as S1.
  EXPECT_EQ(shown(), "0201");
  EXPECT_EQ(state.waitingKeys, 0U);
}

// The board keeps only its last beep (the page shows that one), however
// many keys the tabs type.
TEST_F(Driver, TheBoardKeepsOnlyTheLastBeep) {
  for (int i = 0; i < 20; ++i) {
    send(1, "type 1");
    ++sent_;
  }
  // Twenty keys at 80 ms down and 60 ms apart need about 2800 ms, so 5000 ms is enough to type
  // them all.
  send(1, "step 5000");
  ++sent_;
  const web::BoardState state = run();
  // Each of the 20 keys beeps once; one beep is kept and the 19 before it are counted as dropped.
  EXPECT_EQ(target.board().beepsDropped(), 19U);
  EXPECT_EQ(target.board().beeps().size(), 1U);
  ASSERT_TRUE(state.lastBeep);
  EXPECT_EQ(state.lastBeep->hz, 500.0);
}

// The ] key turns RES2 to position 1, and the 5 behind it is held back for a while. The two steps
// bracket that wait: S5 is still up at 90 ms and down at 110 ms, so changing the delay beyond
// these limits breaks the test.
TEST_F(Driver, AKeyAfterATurnOfTheKnobWaitsForTheFirmwareToFollow) {
  for (const char* line : {"type ]", "type 5", "step 90"}) {
    send(1, line);
    ++sent_;
  }
  run();
  EXPECT_EQ(live::knobPosition(Knob::RES2, sim::knobReading(target.board(), Knob::RES2)), 1);
  EXPECT_FALSE(target.board().isHeld(Key::S5));
  send(1, "step 20");
  ++sent_;
  run();
  EXPECT_TRUE(target.board().isHeld(Key::S5));
}

TEST_F(Driver, TheStateShowsKeysMeaningsKnobsAndMessages) {
  for (const char* line : {"knob RES2 1", "step 200", "type q"}) {
    send(1, line);
    ++sent_;
  }
  const web::BoardState state = run();
  EXPECT_EQ(state.view, live::View::Decimal);
  EXPECT_EQ(state.mode, "decimal");
  // The state's array is indexed by the value of the Knob, while the JSON below is a list whose
  // entries carry names.
  EXPECT_EQ(state.knobPosition[static_cast<std::size_t>(Knob::RES2)], 1);
  EXPECT_EQ(state.keys[0].key, Key::S7);  // the keypad's top left
  EXPECT_EQ(state.keys[3].meaning, "+ (hold)");
  EXPECT_EQ(state.keys[3].keyboard, "[a] [+]");
  // Typing q presses no key of the board here; it answers with a message.
  EXPECT_NE(state.message.find("cannot stop"), std::string::npos);
  const auto json = nlohmann::json::parse(web::stateJson(state));
  EXPECT_EQ(json["type"], "state");
  EXPECT_EQ(json["view"], "decimal");
  EXPECT_EQ(json["marker"], 1);
  EXPECT_EQ(json["digits"].size(), 4U);
  ASSERT_EQ(json["knobs"].size(), 2U);
  EXPECT_EQ(json["knobs"][0]["name"], "RES2");
  EXPECT_EQ(json["knobs"][0]["position"], 1);
  EXPECT_EQ(json["knobs"][0]["raw"], sim::knobReading(target.board(), Knob::RES2));
  ASSERT_EQ(json["keys"].size(), board::kKeyCount);
  // The whole object is compared, so adding, removing or renaming a field of a key fails here.
  EXPECT_EQ(json["keys"][3], (nlohmann::json{{"name", "S15"},
                                             {"legend", "S15"},
                                             {"keyboard", "[a] [+]"},
                                             {"meaning", "+ (hold)"},
                                             {"held", false}}));
  EXPECT_EQ(json["message"], state.message);
  // The test does not fix whether a beep has sounded by now, so both forms are accepted.
  EXPECT_TRUE(json["lastBeep"].is_null() || json["lastBeep"].is_object());
}

// Texts with quotes, backslashes, control bytes and bytes that are no UTF-8
// reach the page as JSON that parses to what a person should read.
TEST(StateJson, TextsSurviveAsJsonStrings) {
  web::BoardState state;
  state.haltReason = "HardFault at \"main.cpp\":12\\\n\tnext";
  // The byte 0xFF can't occur in UTF-8. The writer must replace it with U+FFFD, whose UTF-8 form
  // is the three bytes expected below; otherwise the parser would throw.
  state.message = std::string("bad byte \xff here");
  state.mode = "\x01";
  state.measuredSpeed = 2.0 / 3.0;
  state.lastBeep = board::Beep{1'000'000, 440.0, 1'050'000};
  const auto json = nlohmann::json::parse(web::stateJson(state));
  EXPECT_EQ(json["halt"], state.haltReason);
  EXPECT_EQ(json["message"], "bad byte \xef\xbf\xbd here");
  EXPECT_EQ(json["mode"], "\x01");
  // The measured speed is written with three decimals: 2/3 becomes 0.667.
  EXPECT_DOUBLE_EQ(json["measured"].get<double>(), 0.667);
  EXPECT_DOUBLE_EQ(json["lastBeep"]["hz"].get<double>(), 440.0);
  // The length comes from the beep's two ends: 1'050'000 - 1'000'000 us is 50 ms.
  EXPECT_DOUBLE_EQ(json["lastBeep"]["ms"].get<double>(), 50.0);

  EXPECT_EQ(nlohmann::json::parse(web::ackJson(7)), (nlohmann::json{{"type", "ack"}, {"seq", 7}}));
  EXPECT_EQ(nlohmann::json::parse(web::errorJson("message refused: \"x\"")),
            (nlohmann::json{{"type", "error"}, {"text", "message refused: \"x\""}}));
}

TEST(DriverHalt, TheStateCarriesTheReasonForTheBanner) {
  testsupport::FakeTarget target{testsupport::FakeTarget::KeyEcho{50'000}};
  web::InputQueue queue(4);
  BoardDriver driver(target, live::Speed::RealTime, true, BoardDriver::Clock::now());
  // A TimeStep built directly counts in microseconds, unlike the text request, so this asks for
  // 100 ms, past the 50'000 us given to the fake firmware.
  ASSERT_TRUE(queue.push(1, web::TimeStep{100'000}));
  // The limit on frames ends the loop even if the halted target's clock stays short of 100 ms.
  for (int frame = 0; frame < 100 && target.now() < 100'000; ++frame) {
    driver.takeInputs(queue, BoardDriver::Clock::now());
    driver.advance(BoardDriver::Clock::now() + std::chrono::seconds(1));
  }
  const web::BoardState state = driver.state(BoardDriver::Clock::now());
  EXPECT_EQ(state.view, live::View::Halted);
  EXPECT_EQ(state.haltReason, "Error_Handler called from the fake firmware");
  EXPECT_EQ(nlohmann::json::parse(web::stateJson(state))["halt"],
            "Error_Handler called from the fake firmware");
}

// The classes of the element with `id` in `svg`, or "missing".
std::string classOf(const std::string& svg, const std::string& id) {
  std::smatch match;
  // The pattern wants class right after id, one space between them, and class names of lower-case
  // letters. If the SVG writer changes that order, each lookup gives "missing". The id goes into
  // the pattern unescaped, so it must hold no regex characters.
  if (!std::regex_search(svg, match, std::regex("id=\"" + id + "\" class=\"([a-z ]+)\""))) return "missing";
  return match[1];
}

TEST(BoardSvg, LightsTheSegmentsPointMarkerAndKnobPosition) {
  web::BoardPicture picture = web::powerUpPicture();
  // Bit 0 is segment a and bit 6 is segment g: 0x3F lights a to f, 0x06 lights b and c, and 0x40
  // lights g alone.
  picture.display.digits = {0x3F, 0x06 | board::kSegDot, 0x00, 0x40};  // "01. -"
  picture.knobRaw[static_cast<std::size_t>(Knob::RES2)] = *sim::knobPositionRaw(Knob::RES2, 1);
  const std::string svg = web::boardSvg(picture);
  EXPECT_EQ(classOf(svg, "seg-0-a"), "seg on");
  EXPECT_EQ(classOf(svg, "seg-0-g"), "seg");
  EXPECT_EQ(classOf(svg, "seg-1-b"), "seg on");
  EXPECT_EQ(classOf(svg, "seg-1-a"), "seg");
  EXPECT_EQ(classOf(svg, "seg-3-g"), "seg on");
  EXPECT_EQ(classOf(svg, "dot-1"), "dot on");
  EXPECT_EQ(classOf(svg, "dot-0"), "dot");
  // The marker follows the decimal point: the single point on digit 1 lights marker 1.
  EXPECT_EQ(classOf(svg, "marker-1"), "marker on");
  EXPECT_EQ(classOf(svg, "tick-RES2-1"), "tick on");
  EXPECT_EQ(classOf(svg, "tick-RES2-0"), "tick");
  EXPECT_EQ(classOf(svg, "tick-RES1-0"), "tick on");
  EXPECT_NE(svg.find("RES2  pos 1  raw 2559"), std::string::npos);

  // Two points at once (the marker moving) light no mode name.
  picture.display.digits[2] = board::kSegDot;
  // Digit 1 still has its point from above, so with digit 2 there are two, and -1 stands for no
  // marker.
  EXPECT_EQ(web::litMarker(picture.display), -1);
  EXPECT_EQ(classOf(web::boardSvg(picture), "marker-1"), "marker");
}

TEST(BoardSvg, TheDialSweepsFromPositionZeroOnTheLeft) {
  for (Knob knob : {Knob::RES1, Knob::RES2}) {
    // Lies below the dial's range, so the first position passes the comparison too. After that
    // each angle must be strictly larger than the last, within a sweep of 270 degrees from -135 to
    // 135.
    double previous = -360;
    for (int position = 0; position < sim::knobPositionCount(knob); ++position) {
      const double angle = web::dialAngle(knob, *sim::knobPositionRaw(knob, position));
      EXPECT_GT(angle, previous);
      EXPECT_GE(angle, -135.0);
      EXPECT_LE(angle, 135.0);
      previous = angle;
    }
  }
}

}  // namespace
