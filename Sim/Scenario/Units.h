// Numbers in messages and traces: times in ms, frequencies in Hz.
#pragma once

#include <string>

#include "BoardTypes.h"

namespace scenario {

// Virtual time in ms, with as many decimals as the microseconds need:
// "2500", "2500.04".
std::string formatMs(board::TimeUs time);

// A number with at most `decimals` decimals, trailing zeros dropped:
// 499.75, 500, 100.5.
std::string formatNumber(double value, int decimals);

}  // namespace scenario
