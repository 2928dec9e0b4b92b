/*
 * Formats times, numbers and outside text as short strings for messages and traces, each function
 * working from its arguments alone.
 */
#include "Units.h"

#include <cstdio>

namespace scenario {

std::string formatMs(board::TimeUs time) {
  constexpr board::TimeUs kUsPerMs = 1000;
  std::string text = std::to_string(time / kUsPerMs);
  if (const board::TimeUs us = time % kUsPerMs; us != 0) {
    // Adding 1000 keeps leading zeros: 40 us becomes "1040", then "040", then "04", so 2500040 us
    // reads "2500.04".
    std::string fraction = std::to_string(us + kUsPerMs).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

std::string formatNumber(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Without a point the zeros are part of the number: 500 must not shrink to 5.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value such as -0.001 with two decimals arrives here as "-0".
  if (text == "-0") text = "0";
  return text;
}

}  // namespace scenario

namespace scenario {

std::string quoteInput(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  const std::size_t shown = text.size() > limit ? limit : text.size();
  for (std::size_t i = 0; i < shown; ++i) {
    // char may be signed; unsigned keeps the comparisons and the kHex index in range.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t') {
      quoted += "\\t";
    } else if (byte == '\'' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    }
  }
  if (shown < text.size()) return quoted + "...' (" + std::to_string(text.size()) + " bytes)";
  return quoted + "'";
}

}  // namespace scenario
