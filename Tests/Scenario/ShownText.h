// The display state a scenario's display text ("12.34", "  hi") stands for,
// for scripting what a fake target shows.
#pragma once

#include <variant>

#include "DisplayText.h"

namespace scenariotest {

inline board::DisplayState shownText(const char* text) {
  return std::get<board::DisplayState>(scenario::parseDisplayText(text));
}

}  // namespace scenariotest
