// The board's net, key and knob names.
#include "BoardTypes.h"

#include <cstddef>

namespace board {
namespace {

// One name per net, in the order of the Net enumeration.
constexpr std::array<std::string_view, kNetCount> kNetNames{
    "RES1",    "RES2",    "USART_TX", "USART_RX", "GREEN1",  "GREEN2",     "YELLOW1",  "BUZZER", "RED2",
    "COL0",    "IC1_EN",  "IC1_C",    "IC3_C",    "IC3_B",   "COL1",       "COL3",     "COL2",   "YELLOW2",
    "I2C_SCL", "I2C_SDA", "BUT0",     "IC3_A",    "IC2_CLK", "IC2_UPDATE", "IC2_DATA", "BUT2",   "BUT1",
    "BUT3",    "IC3_EN",  "IC1_B",    "IC1_A",    "RED1",    "B1"};

// The index is the key's number, so the order must follow the Key enumeration: entry 7 is "S7"
// because Key::S7 is 7.
constexpr std::array<std::string_view, kKeyCount> kKeyNames{
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S11", "S12", "S13", "S14", "S15"};

constexpr std::array<std::string_view, 2> kKnobNames{"RES1", "RES2"};

}  // namespace

std::string_view netName(Net net) {
  // Net::Count equals kNetCount, one past the last entry, so at() throws std::out_of_range for it
  // instead of reading beyond the table.
  return kNetNames.at(static_cast<std::size_t>(net));
}

std::optional<Net> netByName(std::string_view name) {
  for (std::size_t i = 0; i < kNetNames.size(); ++i) {
    // The index of the match becomes the enumerator, which makes this the inverse of netName:
    // "RES2" is found at 1 and gives Net::RES2. The match is exact, case included.
    if (kNetNames[i] == name) return static_cast<Net>(i);
  }
  return std::nullopt;
}

std::string_view keyName(Key key) {
  return kKeyNames.at(static_cast<std::size_t>(key));
}

std::optional<Key> keyByName(std::string_view name) {
  for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  }
  return std::nullopt;
}

std::string_view knobName(Knob knob) {
  return kKnobNames.at(static_cast<std::size_t>(knob));
}

// RES1 and RES2 are also net names, so the same text is found here and by netByName.
std::optional<Knob> knobByName(std::string_view name) {
  for (std::size_t i = 0; i < kKnobNames.size(); ++i) {
    if (kKnobNames[i] == name) return static_cast<Knob>(i);
  }
  return std::nullopt;
}

}  // namespace board
