// What typing does on the board in each of the calculator's views.
#include <gtest/gtest.h>

#include <string>

#include "CalcView.h"
#include "KeyBindings.h"

namespace {

using board::Key;
using live::Command;
using live::View;

// One row of the table: typing input while view is shown must press key, and hold says whether the
// key stays down instead of being tapped.
struct Case {
  View view;
  int input;
  Key key;
  bool hold;
};

// Added to each expectation in the loop, since a failure would otherwise not tell which row it
// came from. The input is printed as its number, so Enter and Backspace stay readable; '&' shows
// as 38.
std::string describe(const Case& c) {
  return std::string(live::viewName(c.view)) + " input " + std::to_string(c.input);
}

// Operators, equals and clear press the key of the current mode, for as
// long as that mode wants it held.
TEST(KeyBindings, ModeKeysPressTheKeyOfTheCurrentMode) {
  // The same character can land on different keys: '+' is S15 held in Decimal, S7 held in
  // Hexadecimal, S14 tapped in MenuList and S15 tapped in MenuEditor. The two menu views swap '+'
  // and '-', so a change to one must not be copied to the other.
  const Case cases[] = {
      {View::Binary, '&', Key::S15, false},
      {View::Binary, '|', Key::S14, false},
      {View::Binary, '^', Key::S13, false},
      {View::Binary, '\r', Key::S12, false},
      {View::Binary, live::kInputBackspace, Key::S11, false},
      {View::Decimal, '+', Key::S15, true},
      {View::Decimal, '-', Key::S14, true},
      {View::Decimal, '*', Key::S13, true},
      {View::Decimal, '/', Key::S10, true},
      {View::Decimal, '=', Key::S12, false},
      {View::Decimal, 127, Key::S11, false},
      {View::Hexadecimal, '+', Key::S7, true},
      {View::Hexadecimal, '-', Key::S4, true},
      {View::Hexadecimal, '*', Key::S1, true},
      {View::Hexadecimal, '/', Key::S10, true},
      {View::Hexadecimal, '&', Key::S15, true},
      {View::Hexadecimal, '|', Key::S14, true},
      {View::Hexadecimal, '^', Key::S13, true},
      {View::Hexadecimal, live::kInputEnter, Key::S12, true},
      {View::Hexadecimal, live::kInputBackspace, Key::S11, true},
      {View::MenuList, '+', Key::S14, false},
      {View::MenuList, '-', Key::S15, false},
      {View::MenuList, '\r', Key::S13, false},
      {View::MenuEditor, '+', Key::S15, false},
      {View::MenuEditor, '-', Key::S14, false},
      {View::MenuEditor, '\r', Key::S13, false},
  };
  for (const Case& c : cases) {
    // With false as the last argument, a hold in the result can only come from the view's own
    // binding.
    const Command command = live::commandFor(c.input, c.view, false);
    EXPECT_EQ(command.type, Command::Type::Press) << describe(c);
    EXPECT_EQ(command.key, c.key) << describe(c);
    EXPECT_EQ(command.hold, c.hold) << describe(c);
  }
}

// Letters count down from S15: 'a' is S15, 'D' three keys lower at S12, 'f' S10. Starting is in
// the list because digits and letters press their keys even there, while '+' does not.
TEST(KeyBindings, DigitsAndLettersPressTheirKeyInEveryViewShiftOrPrefixHolds) {
  for (View view : {View::Starting, View::Binary, View::Hexadecimal, View::MenuEditor}) {
    EXPECT_EQ(live::commandFor('7', view, false).key, Key::S7);
    EXPECT_FALSE(live::commandFor('7', view, false).hold);
    // The last argument asks for a hold by itself, which a digit needs because it has no upper
    // case to ask with.
    EXPECT_TRUE(live::commandFor('7', view, true).hold);
    EXPECT_EQ(live::commandFor('a', view, false).key, Key::S15);
    EXPECT_EQ(live::commandFor('f', view, false).key, Key::S10);
    EXPECT_EQ(live::commandFor('D', view, false).key, Key::S12);
    EXPECT_TRUE(live::commandFor('D', view, false).hold);
  }
}

// The reason depends on the view as well as the input: '+' gets one message in Starting and
// another in Binary.
TEST(KeyBindings, AModeKeyWithoutAMeaningSaysWhyAndPressesNothing) {
  const struct {
    View view;
    int input;
    const char* message;
  } cases[] = {
      {View::Starting, '+', "+ does nothing until the greeting ends"},
      {View::Binary, '+', "+ has no key in binary mode"},
      {View::Decimal, '&', "& has no key in decimal mode"},
      {View::MenuList, live::kInputBackspace, "Backspace has no key in the menu"},
      {View::Halted, '\r', "the processor has stopped"},
  };
  for (const auto& c : cases) {
    const Command command = live::commandFor(c.input, c.view, false);
    EXPECT_EQ(command.type, Command::Type::None);
    EXPECT_EQ(command.message, c.message);
  }
}

// Legends describe the key in that view and do not limit commandFor: S5 reads as inactive in
// Binary, yet the digit 7 typed there still presses S7.
TEST(KeyBindings, KeypadLegendsFollowTheView) {
  EXPECT_EQ(live::keyMeaning(Key::S15, View::Decimal), "+ (hold)");
  EXPECT_EQ(live::keyMeaning(Key::S7, View::Hexadecimal), "7, hold +");
  EXPECT_EQ(live::keyMeaning(Key::S15, View::Hexadecimal), "a, hold AND");
  EXPECT_EQ(live::keyMeaning(Key::S5, View::Binary), "inactive");
  EXPECT_EQ(live::keyMeaning(Key::S13, View::MenuList), "open item");
  EXPECT_EQ(live::keyMeaning(Key::S5, View::Starting), "");
}

// The view as a person reads it from the display.
TEST(ViewTracker, ReadsTheModeFromTheMarkerDotAndTheMenuFromItsText) {
  const auto dot = [](board::Segments segments) {
    return static_cast<board::Segments>(segments | board::kSegDot);
  };
  constexpr board::Segments k0 = 0x3F, kD = 0x5E, kU = 0x3E, kR = 0x50, kA = 0x77, k1 = 0x06;
  // One tracker takes all the frames in order, so each expectation also rests on the frames before
  // it.
  live::ViewTracker tracker;
  tracker.update(board::DisplayState{{0x7F, 0x7F, 0x7F, 0x7F}}, false);  // 8888 at power-up
  EXPECT_EQ(tracker.view(), View::Starting);
  // The dot on the second digit marks Decimal. The next frame has no dot at all, and the tracker
  // must keep the last view instead of falling back to Starting.
  tracker.update(board::DisplayState{{k0, dot(k0), k0, k0}}, false);
  EXPECT_EQ(tracker.view(), View::Decimal);
  tracker.update(board::DisplayState{{k0, k0, k0, k0}}, false);  // the marker moving
  EXPECT_EQ(tracker.view(), View::Decimal);
  tracker.update(board::DisplayState{{kD, kU, kR, dot(kA)}}, false);
  EXPECT_EQ(tracker.view(), View::MenuList);
  EXPECT_EQ(tracker.menuItem(), "dura");
  // The dot sits on the last digit here and in the menu list alike, so it cannot tell the two
  // apart; the text does. The item's name has left the display, so menuItem must remember it from
  // the frame before.
  tracker.update(board::DisplayState{{k0, k1, k0, dot(k0)}}, false);
  EXPECT_EQ(tracker.view(), View::MenuEditor);
  EXPECT_EQ(tracker.menuItem(), "dura");
  // The second argument alone reports the stop; the blank digits carry no marker to read.
  tracker.update(board::DisplayState{{0, 0, 0, 0}}, true);
  EXPECT_EQ(tracker.view(), View::Halted);
}

}  // namespace
