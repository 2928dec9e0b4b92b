// The board's pin map, key and knob names.
#include "BoardTypes.h"

#include <cstddef>

namespace board {
namespace {

struct NetEntry {
  Net net;
  PinId pin;
  std::string_view name;
};

// One entry per net, in the order of the Net enumeration.
constexpr std::array<NetEntry, kNetCount> kNets{{
    {Net::RES1, {Port::A, 0}, "RES1"},
    {Net::RES2, {Port::A, 1}, "RES2"},
    {Net::USART_TX, {Port::A, 2}, "USART_TX"},
    {Net::USART_RX, {Port::A, 3}, "USART_RX"},
    {Net::GREEN1, {Port::A, 5}, "GREEN1"},
    {Net::GREEN2, {Port::A, 6}, "GREEN2"},
    {Net::YELLOW1, {Port::A, 7}, "YELLOW1"},
    {Net::BUZZER, {Port::A, 8}, "BUZZER"},
    {Net::RED2, {Port::A, 9}, "RED2"},
    {Net::COL0, {Port::A, 10}, "COL0"},
    {Net::IC1_EN, {Port::A, 11}, "IC1_EN"},
    {Net::IC1_C, {Port::A, 12}, "IC1_C"},
    {Net::IC3_C, {Port::B, 1}, "IC3_C"},
    {Net::IC3_B, {Port::B, 2}, "IC3_B"},
    {Net::COL1, {Port::B, 3}, "COL1"},
    {Net::COL3, {Port::B, 4}, "COL3"},
    {Net::COL2, {Port::B, 5}, "COL2"},
    {Net::YELLOW2, {Port::B, 6}, "YELLOW2"},
    {Net::I2C_SCL, {Port::B, 8}, "I2C_SCL"},
    {Net::I2C_SDA, {Port::B, 9}, "I2C_SDA"},
    {Net::BUT0, {Port::B, 10}, "BUT0"},
    {Net::IC3_A, {Port::B, 12}, "IC3_A"},
    {Net::IC2_CLK, {Port::B, 13}, "IC2_CLK"},
    {Net::IC2_UPDATE, {Port::B, 14}, "IC2_UPDATE"},
    {Net::IC2_DATA, {Port::B, 15}, "IC2_DATA"},
    {Net::BUT2, {Port::C, 0}, "BUT2"},
    {Net::BUT1, {Port::C, 1}, "BUT1"},
    {Net::BUT3, {Port::C, 3}, "BUT3"},
    {Net::IC3_EN, {Port::C, 4}, "IC3_EN"},
    {Net::IC1_B, {Port::C, 5}, "IC1_B"},
    {Net::IC1_A, {Port::C, 6}, "IC1_A"},
    {Net::RED1, {Port::C, 7}, "RED1"},
    {Net::B1, {Port::C, 13}, "B1"},
}};

constexpr bool netsInEnumOrder() {
  for (std::size_t i = 0; i < kNets.size(); ++i) {
    if (static_cast<std::size_t>(kNets[i].net) != i) return false;
  }
  return true;
}
static_assert(netsInEnumOrder(), "the net table follows the Net enumeration");

constexpr int pinSlot(PinId pin) {
  return static_cast<int>(pin.port) * 16 + pin.pin;
}

// Pin slot -> net index, -1 where no net reaches the pin.
constexpr std::array<std::int8_t, kPortCount * 16> makePinTable() {
  std::array<std::int8_t, kPortCount * 16> table{};
  for (auto& slot : table) slot = -1;
  for (const NetEntry& entry : kNets) table[pinSlot(entry.pin)] = static_cast<std::int8_t>(entry.net);
  return table;
}
constexpr auto kPinTable = makePinTable();

constexpr std::array<std::string_view, kKeyCount> kKeyNames{
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10", "S11", "S12", "S13", "S14", "S15"};

constexpr std::array<std::string_view, 2> kKnobNames{"RES1", "RES2"};

}  // namespace

PinId pinOf(Net net) {
  return kNets.at(static_cast<std::size_t>(net)).pin;
}

std::optional<Net> netAt(PinId pin) {
  if (static_cast<int>(pin.port) >= kPortCount || pin.pin > 15) return std::nullopt;
  const std::int8_t net = kPinTable[static_cast<std::size_t>(pinSlot(pin))];
  if (net < 0) return std::nullopt;
  return static_cast<Net>(net);
}

std::string_view netName(Net net) {
  return kNets.at(static_cast<std::size_t>(net)).name;
}

std::optional<Net> netByName(std::string_view name) {
  for (const NetEntry& entry : kNets) {
    if (entry.name == name) return entry.net;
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

std::optional<Knob> knobByName(std::string_view name) {
  for (std::size_t i = 0; i < kKnobNames.size(); ++i) {
    if (kKnobNames[i] == name) return static_cast<Knob>(i);
  }
  return std::nullopt;
}

}  // namespace board
