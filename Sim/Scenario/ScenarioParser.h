// Reads a .scn file into a Scenario. The whole text is checked before
// anything runs, so a malformed file never half-runs.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "Scenario.h"

namespace scenario {

struct ParseError {
  int line;  // 1-based
  std::string message;
};

std::variant<Scenario, ParseError> parseScenario(std::string_view text);

}  // namespace scenario
