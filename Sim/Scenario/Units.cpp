#include "Units.h"

#include <cstdio>

namespace scenario {

std::string formatMs(board::TimeUs time) {
  constexpr board::TimeUs kUsPerMs = 1000;
  std::string text = std::to_string(time / kUsPerMs);
  if (const board::TimeUs us = time % kUsPerMs; us != 0) {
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
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace scenario
