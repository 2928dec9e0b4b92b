// Numbers in messages and traces: times in ms, frequencies in Hz.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "BoardTypes.h"

namespace scenario {

// Virtual time in ms, with as many decimals as the microseconds need:
// "2500", "2500.04".
std::string formatMs(board::TimeUs time);

// A number with at most `decimals` decimals, trailing zeros dropped:
// 499.75, 500, 100.5.
std::string formatNumber(double value, int decimals);

}  // namespace scenario

namespace scenario {

// Outside input as a message quotes it: between single quotes, control
// bytes, bytes outside ASCII and the quote itself escaped (\t, \x00, \'),
// and cut after `limit` bytes of input with how long it was ("'aaaa...'
// (1048576 bytes)"), so that a message stays one short, printable line.
std::string quoteInput(std::string_view text, std::size_t limit = 40);

}  // namespace scenario
