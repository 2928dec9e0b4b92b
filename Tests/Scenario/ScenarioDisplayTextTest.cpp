// Display texts against the display's seven-segment shapes.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "DisplayText.h"

namespace {

using board::DisplayState;

// Parses the text and, on the error alternative, records a failure with the parser's message but
// does not stop the test; the caller then compares against a blank display.
DisplayState shown(const char* text) {
  auto parsed = scenario::parseDisplayText(text);
  if (auto* message = std::get_if<std::string>(&parsed)) ADD_FAILURE() << text << ": " << *message;
  return std::get_if<DisplayState>(&parsed) ? std::get<DisplayState>(parsed) : DisplayState{};
}

// The shapes the display's character table gives, as segment letters.
TEST(ScenarioDisplayText, ShapesOfTheCharacterTable) {
  // Bit 0 is segment a and bit 6 segment g, so '1' = 0x06 lights b and c.
  const std::pair<char, board::Segments> shapes[] = {
      {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D},
      {'7', 0x07}, {'8', 0x7F}, {'9', 0x6F}, {'-', 0x40}, {'a', 0x77}, {'b', 0x7C}, {'c', 0x39},
      {'d', 0x5E}, {'e', 0x79}, {'f', 0x71}, {'g', 0x7D}, {'h', 0x76}, {'i', 0x30}, {'j', 0x0E},
      {'l', 0x38}, {'n', 0x54}, {'o', 0x5C}, {'p', 0x73}, {'q', 0x67}, {'r', 0x50}, {'s', 0x6D},
      {'t', 0x78}, {'u', 0x3E}, {'y', 0x6E}, {'z', 0x5B}, {' ', 0x00}};
  for (const auto& [c, segments] : shapes) EXPECT_EQ(scenario::shapeOf(c), segments) << "'" << c << "'";
  // No value differs from the blank's 0x00, which is a shape. The failure prints the code, as NUL
  // would not show.
  for (char c : {'k', 'm', 'v', 'w', 'x', 'H', '_', '\0'})
    EXPECT_FALSE(scenario::shapeOf(c).has_value()) << int(c);
}

TEST(ScenarioDisplayText, PointsBelongToTheDigitBeforeThem) {
  // The point sets bit 7 of the digit before it: "2." is 0x5B | 0x80 = 0xDB, so five characters
  // fill four digits.
  EXPECT_EQ(shown("12.34"), (DisplayState{{0x06, 0x5B | 0x80, 0x4F, 0x66}}));
  EXPECT_EQ(shown(" . . . ."), (DisplayState{{0x80, 0x80, 0x80, 0x80}}));
  EXPECT_EQ(shown("   h"), (DisplayState{{0, 0, 0, 0x76}}));
}

TEST(ScenarioDisplayText, DescribesWhatTheDigitsShow) {
  EXPECT_EQ(scenario::describeDisplay(shown("hell")), "hell");
  EXPECT_EQ(scenario::describeDisplay(shown("0.00-")), "0.00-");
  // 'g' and '6' share 0x7D, 'z' and '2' share 0x5B.
  EXPECT_EQ(scenario::describeDisplay(shown("g5z ")), "652 ") << "shared shapes are named by their digit";
  // 0x43 has bits 0, 1 and 6 and matches no character, so its segments are listed in brackets,
  // then its point.
  EXPECT_EQ(scenario::describeDisplay(DisplayState{{0x7F, 0x43 | 0x80, 0, 0}}), "8[abg].  ");
}

}  // namespace
