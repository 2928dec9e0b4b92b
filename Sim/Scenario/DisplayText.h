// Display texts as scenarios write them ("12.34", "   h") and as the
// display's seven-segment shapes show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "BoardTypes.h"

namespace scenario {

// The seven-segment shape of a character as the display's character table
// gives it (a space is dark); nullopt for a character the display cannot show.
std::optional<board::Segments> shapeOf(char c);

// Four digits, each a character optionally followed by '.' for its point.
// Returns the segments to expect, or a message saying what is wrong.
std::variant<board::DisplayState, std::string> parseDisplayText(std::string_view text);

// What the digits show, written the same way; a shape that no character
// has is written as its segments in brackets, e.g. "[abg]".
std::string describeDisplay(const board::DisplayState& state);

}  // namespace scenario
