#include "BoardState.h"

#include <cstdio>
#include <sstream>

#include "BoardSvg.h"

namespace web {
namespace {

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

const char* boolean(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string stateJson(const BoardState& state) {
  std::ostringstream json;
  json << "{\"type\":\"state\",\"target\":" << jsonString(state.targetKind) << ",\"now\":" << state.now
       << ",\"speed\":\"" << sim::speedName(state.speed) << "\",\"measured\":" << number(state.measuredSpeed)
       << ",\"paused\":" << boolean(state.paused) << ",\"digits\":[";
  for (std::size_t i = 0; i < state.display.digits.size(); ++i) {
    json << (i ? "," : "") << static_cast<unsigned>(state.display.digits[i]);
  }
  json << "],\"marker\":" << litMarker(state.display) << ",\"view\":\"" << sim::viewName(state.view)
       << "\",\"mode\":" << jsonString(state.mode) << ",\"knobs\":[";
  bool first = true;
  for (board::Knob knob : {board::Knob::RES2, board::Knob::RES1}) {
    const auto index = static_cast<std::size_t>(knob);
    json << (first ? "" : ",") << "{\"name\":\"" << board::knobName(knob)
         << "\",\"raw\":" << state.knobRaw[index] << ",\"position\":" << state.knobPosition[index]
         << ",\"positions\":" << board::knobPositionCount(knob)
         << ",\"angle\":" << number(dialAngle(knob, state.knobRaw[index])) << "}";
    first = false;
  }
  json << "],\"toneHz\":" << number(state.toneHz) << ",\"lastBeep\":";
  if (state.lastBeep) {
    json << "{\"hz\":" << number(state.lastBeep->hz) << ",\"ms\":";
    if (state.lastBeep->endUs) {
      json << number(static_cast<double>(*state.lastBeep->endUs - state.lastBeep->startUs) / 1e3);
    } else {
      json << "null";
    }
    json << "}";
  } else {
    json << "null";
  }
  json << ",\"keys\":[";
  for (std::size_t i = 0; i < state.keys.size(); ++i) {
    const KeyState& key = state.keys[i];
    json << (i ? "," : "") << "{\"name\":\"" << board::keyName(key.key)
         << "\",\"legend\":" << jsonString(key.legend) << ",\"keyboard\":" << jsonString(key.keyboard)
         << ",\"meaning\":" << jsonString(key.meaning) << ",\"held\":" << boolean(key.held) << "}";
  }
  json << "],\"holdArmed\":" << boolean(state.holdArmed) << ",\"waiting\":" << state.waitingKeys
       << ",\"busy\":" << boolean(state.busy) << ",\"done\":" << state.done
       << ",\"halt\":" << jsonString(state.haltReason) << ",\"message\":" << jsonString(state.message)
       << ",\"glitches\":" << state.glitches << "}";
  return json.str();
}

}  // namespace web
