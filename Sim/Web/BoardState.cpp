/*
 * Turns the board's picture, acknowledgements and refusals into the JSON text the page receives.
 * Fractions go through rounded() and every message leaves through text(), so precision and bad
 * bytes are handled in one place. The ordered JSON type keeps fields in the order they are added
 * here.
 */
#include "BoardState.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "BoardSvg.h"
#include "KnobPositions.h"

namespace web {
namespace {

using Json = nlohmann::ordered_json;

// Fractions to the thousandth: the page shows no finer.
double rounded(double value) {
  return std::round(value * 1000.0) / 1000.0;
}

// Text as the page gets it: bytes that are no UTF-8 become U+FFFD.
std::string text(const Json& json) {
  // The indent of -1 puts the message on one line. The replace handler matters because the default
  // one throws on invalid UTF-8.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string stateJson(const BoardState& state) {
  Json json;
  json["type"] = "state";
  json["target"] = state.targetKind;
  json["now"] = state.now;
  json["speed"] = live::speedName(state.speed);
  json["measured"] = rounded(state.measuredSpeed);
  json["paused"] = state.paused;
  json["digits"] = Json::array();
  // Each digit goes out as a number whose bits are its lit segments.
  for (const auto digit : state.display.digits) json["digits"].push_back(static_cast<unsigned>(digit));
  json["marker"] = litMarker(state.display);
  json["view"] = live::viewName(state.view);
  json["mode"] = state.mode;
  json["knobs"] = Json::array();
  // RES2 comes first, as it stands on the left in the picture; the readings are still indexed by
  // the enum's own value.
  for (board::Knob knob : {board::Knob::RES2, board::Knob::RES1}) {
    const auto index = static_cast<std::size_t>(knob);
    json["knobs"].push_back({{"name", board::knobName(knob)},
                             {"raw", state.knobRaw[index]},
                             {"position", state.knobPosition[index]},
                             {"positions", sim::knobPositionCount(knob)},
                             {"angle", rounded(dialAngle(knob, state.knobRaw[index]))}});
  }
  json["toneHz"] = rounded(state.toneHz);
  // The field is null until there has been a beep, and its "ms" is null while the beep has no end
  // time. A beep from 1,000,000 to 1,050,000 us gives 50 ms.
  json["lastBeep"] = nullptr;
  if (state.lastBeep) {
    json["lastBeep"] = {{"hz", rounded(state.lastBeep->hz)}, {"ms", nullptr}};
    if (state.lastBeep->endUs) {
      json["lastBeep"]["ms"] =
          rounded(static_cast<double>(*state.lastBeep->endUs - state.lastBeep->startUs) / 1e3);
    }
  }
  json["keys"] = Json::array();
  for (const KeyState& key : state.keys) {
    json["keys"].push_back({{"name", board::keyName(key.key)},
                            {"legend", key.legend},
                            {"keyboard", key.keyboard},
                            {"meaning", key.meaning},
                            {"held", key.held}});
  }
  json["holdArmed"] = state.holdArmed;
  json["waiting"] = state.waitingKeys;
  json["busy"] = state.busy;
  json["done"] = state.done;
  json["halt"] = state.haltReason;
  json["message"] = state.message;
  json["glitches"] = state.glitches;
  return text(json);
}

std::string ackJson(std::uint64_t seq) {
  // A braced list of pairs that each start with a string becomes a JSON object, not an array.
  return text(Json{{"type", "ack"}, {"seq", seq}});
}

std::string errorJson(const std::string& why) {
  return text(Json{{"type", "error"}, {"text", why}});
}

}  // namespace web
