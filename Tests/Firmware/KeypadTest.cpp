// The keypad scanner and the button dispatcher, driven tick by tick against a
// small model of the key matrix that answers the scanner's pin reads.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "ButtonDispatcher.h"
#include "FakeChip.h"
#include "ZorButtons.h"

namespace {

// Keys by scanner entry: entry i sits in row i / 4 on column (or direct line)
// i % 4; row 3 is the direct lines.
constexpr int kS7 = 0, kS8 = 1, kS15 = 3, kS5 = 5, kS6 = 6, kS1 = 8, kS13 = 11, kS10 = 12, kS0 = 13,
              kS12 = 15;

// The board: a closed matrix key pulls its column low while the row decoder
// is enabled with its row's address; a closed direct key pulls its line low.
class KeyMatrix {
 public:
  // Indexed by scanner entry, so entry 6 is row 1, column 2, and entries 12 to 15 are the direct
  // lines.
  std::bitset<16> closed;

  // Works from the levels the scanner last wrote to the IC3 pins, so the scanner has to select a
  // row before it reads a column. Direct lines ignore the decoder altogether.
  GPIO_PinState read(GPIO_TypeDef* port, uint16_t pin) const {
    static const struct {
      GPIO_TypeDef* port;
      uint16_t pin;
    } columns[4] = {{COL0_GPIO_Port, COL0_Pin},
                    {COL1_GPIO_Port, COL1_Pin},
                    {COL2_GPIO_Port, COL2_Pin},
                    {COL3_GPIO_Port, COL3_Pin}},
      direct[4] = {{BUT0_GPIO_Port, BUT0_Pin},
                   {BUT1_GPIO_Port, BUT1_Pin},
                   {BUT2_GPIO_Port, BUT2_Pin},
                   {BUT3_GPIO_Port, BUT3_Pin}};
    for (int line = 0; line < 4; ++line) {
      if (port == direct[line].port && pin == direct[line].pin) return level(closed[12 + line]);
      if (port == columns[line].port && pin == columns[line].pin) {
        const int row = selectedRow();
        return level(row >= 0 && row < 3 && closed[row * 4 + line]);
      }
    }
    ADD_FAILURE() << "read of " << fakechip::pinName(port, pin);
    return GPIO_PIN_SET;
  }

 private:
  static GPIO_PinState level(bool pulledLow) { return pulledLow ? GPIO_PIN_RESET : GPIO_PIN_SET; }

  // Returns -1 while the decoder is disabled, otherwise the address with A as bit 0, B as bit 1
  // and C as bit 2: B high alone gives row 2.
  static int selectedRow() {
    if (!fakechip::outputHigh(IC3_EN_GPIO_Port, IC3_EN_Pin)) return -1;
    return (fakechip::outputHigh(IC3_A_GPIO_Port, IC3_A_Pin) ? 1 : 0) |
           (fakechip::outputHigh(IC3_B_GPIO_Port, IC3_B_Pin) ? 2 : 0) |
           (fakechip::outputHigh(IC3_C_GPIO_Port, IC3_C_Pin) ? 4 : 0);
  }
};

struct Event {
  int tick;
  ButtonCode code;
  ButtonState state;
  bool operator==(const Event& o) const { return tick == o.tick && code == o.code && state == o.state; }
};

// Lets GoogleTest print readable events on a mismatch. std::hex stays in force on the stream,
// hence the return to decimal.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "tick " << e.tick << ": code 0x" << std::hex << e.code << std::dec << " state "
             << static_cast<int>(e.state);
}

// The dispatcher's callback is a plain function with no access to the fixture, so the log and the
// tick stamp sit at namespace scope and SetUp clears them.
std::vector<Event> received;
int currentTick = 0;

void recordEvent(ButtonEvent event) {
  received.push_back({currentTick, event.code, event.state});
}

class KeypadTest : public ::testing::Test {
 protected:
  // The key and button arrays belong to the firmware and outlive a test, and fakechip::reset does
  // not touch them, so they are cleared here. DebounceTest also calls this in mid-test; the
  // contacts in keys stay as they are.
  void SetUp() override {
    fakechip::reset();
    fakechip::setPinReader([this](GPIO_TypeDef* port, uint16_t pin) { return keys.read(port, pin); });
    for (auto& key : zorButtonArray) {
      key.pressedTime = 0;
      key.isPressed = false;
    }
    for (auto& button : buttonArray) {
      button.state = button.prevState = BUTTON_UNPRESSED;
      button.pressingTime = 0;
    }
    BUTTONDISPATCHER_setCallbackFunction(recordEvent);
    received.clear();
    currentTick = 0;
  }

  void TearDown() override { BUTTONDISPATCHER_setCallbackFunction(nullptr); }

  // One service tick's keypad work: the scan, then the dispatcher.
  void tick(int count = 1) {
    // The counter moves first, so the first tick is 1. Because the scan comes first, a key that
    // completes its debounce is seen as pressed by the dispatcher in the same tick.
    for (int i = 0; i < count; ++i) {
      ++currentTick;
      fakechip::clearRecords();
      ZORBUTTONS_checkButtons(1);
      BUTTONDISPATCHER_updateButtonsState(1);
    }
  }

  KeyMatrix keys;
};

// Each of the 12 matrix entries costs four writes and each of the 4 direct entries one: 12 * 4 + 4
// = 52. Entry 6, for example, must write PB12=1, PB2=0, PB1=0, PC4=1 and then read PB5. The closed
// key shows that the sequence does not depend on what is read.
TEST_F(KeypadTest, ScanSelectsEveryRowForEveryKeyAndReadsEachLineOnce) {
  keys.closed.set(kS5);
  ZORBUTTONS_checkButtons(1);

  std::vector<std::string> expectedWrites, expectedReads;
  const char* lines[] = {"PA10", "PB3", "PB5", "PB4", "PB10", "PC1", "PC0", "PC3"};
  for (int entry = 0; entry < 16; ++entry) {
    const int row = entry / 4;
    if (row < 3) {
      expectedWrites.push_back(std::string("PB12=") + ((row & 1) ? "1" : "0"));  // IC3_A
      expectedWrites.push_back(std::string("PB2=") + ((row & 2) ? "1" : "0"));   // IC3_B
      expectedWrites.push_back("PB1=0");                                         // IC3_C
      expectedWrites.push_back("PC4=1");                                         // IC3_EN
      expectedReads.push_back(lines[entry % 4]);
    } else {
      expectedWrites.push_back("PC4=0");
      expectedReads.push_back(lines[4 + entry % 4]);
    }
  }
  std::vector<std::string> writes, reads;
  for (const auto& w : fakechip::writes()) {
    writes.push_back(fakechip::pinName(w.port, w.pin) + "=" + (w.level == GPIO_PIN_RESET ? "0" : "1"));
  }
  for (const auto& r : fakechip::reads()) reads.push_back(fakechip::pinName(r.port, r.pin));
  EXPECT_EQ(writes.size(), 52U);
  EXPECT_EQ(writes, expectedWrites);
  EXPECT_EQ(reads, expectedReads);
  EXPECT_FALSE(fakechip::outputHigh(IC3_EN_GPIO_Port, IC3_EN_Pin)) << "the scan ends with the decoder off";
}

struct DebounceCase {
  const char* name;
  std::vector<bool> readings;  // true: contact closed in that scan
  uint8_t dt;
  bool pressedAtEnd;
  uint16_t pressedTimeAtEnd;
};

class DebounceTest : public KeypadTest, public ::testing::WithParamInterface<DebounceCase> {};

TEST_P(DebounceTest, PressCountsAfterUninterruptedLowReadingsReleaseAtOnce) {
  for (int key : {kS1, kS12}) {  // a matrix key and a direct key
    // Clears the counts left by the previous key. kS1 may still be closed while kS12 is run, but
    // just the key under test is checked.
    SetUp();
    for (bool closed : GetParam().readings) {
      keys.closed[key] = closed;
      ZORBUTTONS_checkButtons(GetParam().dt);
    }
    EXPECT_EQ(zorButtonArray[key].isPressed, GetParam().pressedAtEnd) << "entry " << key;
    EXPECT_EQ(zorButtonArray[key].pressedTime, GetParam().pressedTimeAtEnd) << "entry " << key;
  }
}

// Runs of equal readings: {count, closed}.
std::vector<bool> runs(std::initializer_list<std::pair<int, bool>> list) {
  std::vector<bool> readings;
  for (const auto& [count, closed] : list) readings.insert(readings.end(), count, closed);
  return readings;
}

// The threshold is a count of 25 in steps of dt: 25 scans of 1 or a single scan of 25. One high
// reading sets the count to 0 and releases the key, so 30 low, 1 high and 24 low end at 24, not
// pressed. The count stays at 25 however long the key is held.
INSTANTIATE_TEST_SUITE_P(
    Readings, DebounceTest,
    ::testing::Values(
        DebounceCase{"low24", runs({{24, true}}), 1, false, 24},
        DebounceCase{"low24ThenHigh", runs({{24, true}, {1, false}}), 1, false, 0},
        DebounceCase{"low25", runs({{25, true}}), 1, true, 25},
        DebounceCase{"heldStaysCapped", runs({{500, true}}), 1, true, 25},
        DebounceCase{"bounceReleasesAtOnce", runs({{30, true}, {1, false}, {24, true}}), 1, false, 24},
        DebounceCase{"bounceThen25Low", runs({{30, true}, {1, false}, {25, true}}), 1, true, 25},
        DebounceCase{"bigStepPressesAtOnce", runs({{1, true}}), 25, true, 25}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(KeypadTest, KeysHeldTogetherAreDebouncedIndependently) {
  for (int key : {kS5, kS6, kS7, kS13, kS0, kS12}) keys.closed.set(key);
  tick(25);
  for (int entry = 0; entry < 16; ++entry) {
    EXPECT_EQ(zorButtonArray[entry].isPressed, keys.closed[entry]) << "entry " << entry;
  }
  keys.closed.reset(kS6);
  tick();
  EXPECT_FALSE(zorButtonArray[kS6].isPressed);
  EXPECT_TRUE(zorButtonArray[kS5].isPressed) << "its row neighbour stays pressed";
}

struct TimingCase {
  int heldTicks;
  std::vector<Event> events;
};

class DispatcherTimingTest : public KeypadTest, public ::testing::WithParamInterface<TimingCase> {};

// Ticks count from 1, so the release is first scanned at heldTicks + 1. The three further ticks
// cover the release event and the silent return to BUTTON_UNPRESSED.
TEST_P(DispatcherTimingTest, ReportsEachNewStateOnceAtItsTick) {
  keys.closed.set(kS5);
  tick(GetParam().heldTicks);
  keys.closed.reset(kS5);
  tick(3);
  EXPECT_EQ(received, GetParam().events);
  EXPECT_EQ(buttonArray[kS5].state, BUTTON_UNPRESSED);
}

// The 25th closed scan marks the key pressed and BUTTON_PRESSING follows one dispatcher pass
// later, at tick 26, so a key held 25 ticks reports nothing. The long press comes 999 ticks after
// that, at 1025. A key held 1024 ticks is found open in the scan of tick 1025 and ends as
// BUTTON_PRESSED; one tick more makes it a long press, released at 1026.
INSTANTIATE_TEST_SUITE_P(
    HeldTicks, DispatcherTimingTest,
    ::testing::Values(TimingCase{1, {}}, TimingCase{25, {}},
                      TimingCase{26, {{26, BUTTON_S5, BUTTON_PRESSING}, {27, BUTTON_S5, BUTTON_PRESSED}}},
                      TimingCase{1024, {{26, BUTTON_S5, BUTTON_PRESSING}, {1025, BUTTON_S5, BUTTON_PRESSED}}},
                      TimingCase{1025,
                                 {{26, BUTTON_S5, BUTTON_PRESSING},
                                  {1025, BUTTON_S5, BUTTON_LONGPRESSING},
                                  {1026, BUTTON_S5, BUTTON_LONGPRESSED}}},
                      TimingCase{3000,
                                 {{26, BUTTON_S5, BUTTON_PRESSING},
                                  {1025, BUTTON_S5, BUTTON_LONGPRESSING},
                                  {3001, BUTTON_S5, BUTTON_LONGPRESSED}}}),
    [](const auto& test) { return "held" + std::to_string(test.param.heldTicks); });

TEST_F(KeypadTest, APressRightAfterTheLastOneIsReportedAgain) {
  // 40 ticks end as a short press and 1100 as a long one, so the return to idle is tried from
  // both.
  for (int held : {40, 1100}) {
    keys.closed.set(kS8);
    tick(held);
    keys.closed.reset(kS8);
    tick();  // the release is reported, the next tick returns to idle silently
    keys.closed.set(kS8);
    received.clear();
    tick(26);
    EXPECT_EQ(received, (std::vector<Event>{{currentTick, BUTTON_S8, BUTTON_PRESSING}})) << "after " << held;
    keys.closed.reset(kS8);
    tick(2);
  }
}

TEST_F(KeypadTest, EventsOfOneTickComeInCodeOrder) {
  // The keys sit in entries 15, 3, 0 and 12, and the events are expected in ascending entry order
  // within the one tick.
  for (int key : {kS12, kS15, kS7, kS10}) keys.closed.set(key);
  tick(26);
  EXPECT_EQ(received, (std::vector<Event>{{26, BUTTON_S7, BUTTON_PRESSING},
                                          {26, BUTTON_S15, BUTTON_PRESSING},
                                          {26, BUTTON_S10, BUTTON_PRESSING},
                                          {26, BUTTON_S12, BUTTON_PRESSING}}));
}

TEST_F(KeypadTest, WithoutACallbackEventsAreLostNotDelayed) {
  // BUTTON_PRESSING falls due at tick 26 while no callback is set, and it is not repeated once one
  // is. The log therefore holds just the release, at tick 100 + 10 + 1 = 111.
  BUTTONDISPATCHER_setCallbackFunction(nullptr);
  keys.closed.set(kS13);
  tick(100);
  EXPECT_EQ(buttonArray[kS13].state, BUTTON_PRESSING) << "the state machine runs on";
  BUTTONDISPATCHER_setCallbackFunction(recordEvent);
  tick(10);
  keys.closed.reset(kS13);
  tick(2);
  EXPECT_EQ(received, (std::vector<Event>{{111, BUTTON_S13, BUTTON_PRESSED}}));
}

TEST_F(KeypadTest, AKeyHeldPastTheCounterRangeIsNotReleased) {
  // Setting the flag directly bypasses the scanner and its 25 scans, so the dispatcher sees the
  // key from tick 1: the press comes at 2 and the long press at 1001, 24 ticks earlier than with
  // scanning.
  zorButtonArray[kS0].isPressed = true;
  for (int t = 1; t <= 70000; ++t) {
    currentTick = t;
    BUTTONDISPATCHER_updateButtonsState(1);
  }
  // 70000 passes exceed the 16-bit range; the count has to stop at 0xFFFF, since a wrapped one
  // would stand at 70000 - 65536 = 4464.
  EXPECT_EQ(buttonArray[kS0].pressingTime, 0xFFFF);
  EXPECT_EQ(received,
            (std::vector<Event>{{2, BUTTON_S0, BUTTON_PRESSING}, {1001, BUTTON_S0, BUTTON_LONGPRESSING}}));
  zorButtonArray[kS0].isPressed = false;
  currentTick = 70001;
  BUTTONDISPATCHER_updateButtonsState(1);
  EXPECT_EQ(received.back(), (Event{70001, BUTTON_S0, BUTTON_LONGPRESSED}));
}

struct MatchCase {
  ButtonEvent event;
  ButtonCode keys;
  ButtonState states;
  bool matches;
};

// Keys and states are bit sets, and an event matches when its code and its state each share a bit
// with their set. A code of 0 shares none, so it fails even against every key.
TEST(ButtonEventTest, MatchesWhenKeyAndStateBothMeetTheirSets) {
  constexpr auto kEveryKey = static_cast<ButtonCode>(0xFFFF);
  constexpr auto kEveryState = static_cast<ButtonState>(0x1F);
  const MatchCase cases[] = {
      {{BUTTON_S5, BUTTON_PRESSING}, BUTTON_S5, BUTTON_PRESSING, true},
      {{BUTTON_S5, BUTTON_PRESSING},
       BUTTON_S4 | BUTTON_S5 | BUTTON_S6,
       BUTTON_PRESSING | BUTTON_LONGPRESSING,
       true},
      {{BUTTON_S9, BUTTON_LONGPRESSING}, kEveryKey, BUTTON_PRESSING | BUTTON_LONGPRESSING, true},
      {{BUTTON_S12, BUTTON_PRESSED}, kEveryKey, BUTTON_PRESSED, true},
      {{BUTTON_S5, BUTTON_PRESSING}, BUTTON_S6, BUTTON_PRESSING, false},
      {{BUTTON_S5, BUTTON_PRESSED}, BUTTON_S5, BUTTON_PRESSING | BUTTON_LONGPRESSED, false},
      {{static_cast<ButtonCode>(0), BUTTON_UNPRESSED}, kEveryKey, kEveryState, false},
      {{static_cast<ButtonCode>(0), static_cast<ButtonState>(0)}, kEveryKey, kEveryState, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(isButtonEvent(&c.event, c.keys, c.states), c.matches)
        << "event 0x" << std::hex << c.event.code << "/" << +c.event.state << " against 0x" << c.keys << "/"
        << +c.states;
  }
}

// Consuming sets the code to 0, so even a full set of keys and states finds nothing to match.
TEST(ButtonEventTest, AConsumedEventMatchesNothing) {
  ButtonEvent event{BUTTON_S3, BUTTON_LONGPRESSED};
  resetButtonEvent(&event);
  EXPECT_EQ(event.code, 0);
  EXPECT_EQ(event.state, BUTTON_UNPRESSED);
  EXPECT_FALSE(isButtonEvent(&event, static_cast<ButtonCode>(0xFFFF), static_cast<ButtonState>(0xFF)));
}

}  // namespace
