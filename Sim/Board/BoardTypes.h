// Vocabulary of the board model: the board's nets, keys, knobs and what the
// display shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace board {

using TimeUs = std::uint64_t;  // virtual time since power-on, microseconds

// The board's supply: the potentiometers divide it.
inline constexpr double kSupplyVolts = 3.3;

// Every net of the board that reaches a microcontroller pin (the machine
// says which pin).
enum class Net : std::uint8_t {
  RES1,  // the potentiometers' wipers
  RES2,
  USART_TX,
  USART_RX,
  GREEN1,  // LEDs
  GREEN2,
  YELLOW1,
  BUZZER,
  RED2,
  COL0,  // key matrix columns
  IC1_EN,
  IC1_C,
  IC3_C,
  IC3_B,
  COL1,
  COL3,
  COL2,
  YELLOW2,
  I2C_SCL,
  I2C_SDA,
  BUT0,  // direct keys
  IC3_A,
  IC2_CLK,
  IC2_UPDATE,
  IC2_DATA,
  BUT2,
  BUT1,
  BUT3,
  IC3_EN,
  IC1_B,
  IC1_A,
  RED1,
  B1,
  Count
};
inline constexpr int kNetCount = static_cast<int>(Net::Count);

std::string_view netName(Net net);  // "IC2_DATA", ...
std::optional<Net> netByName(std::string_view name);

enum class Level : std::uint8_t { Low = 0, High = 1, Floating = 2 };

// Keys are named after their codes: S0 .. S15.
enum class Key : std::uint8_t { S0, S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, S11, S12, S13, S14, S15 };
inline constexpr int kKeyCount = 16;
std::string_view keyName(Key key);  // "S7"
std::optional<Key> keyByName(std::string_view name);

enum class Knob : std::uint8_t { RES1 = 0, RES2 = 1 };
std::string_view knobName(Knob knob);
std::optional<Knob> knobByName(std::string_view name);
// The net of a knob's wiper.
inline constexpr Net knobNet(Knob knob) {
  return knob == Knob::RES1 ? Net::RES1 : Net::RES2;
}
// The knob whose wiper a net is; empty for the other nets.
inline constexpr std::optional<Knob> knobOn(Net net) {
  if (net == Net::RES1) return Knob::RES1;
  if (net == Net::RES2) return Knob::RES2;
  return std::nullopt;
}
// The wipers' volts of RES1 and RES2, in Knob order.
using KnobVolts = std::array<double, 2>;

// Segments of one digit as a person sees them: bit 0 = a, 1 = b, 2 = c,
// 3 = d, 4 = e, 5 = f, 6 = g, 7 = the decimal point.
using Segments = std::uint8_t;
inline constexpr Segments kSegDot = 0x80;

// The four digits by position, 0 = leftmost.
struct DisplayState {
  std::array<Segments, 4> digits{};
  friend bool operator==(const DisplayState& a, const DisplayState& b) { return a.digits == b.digits; }
  friend bool operator!=(const DisplayState& a, const DisplayState& b) { return !(a == b); }
};

// A beep: a start of the tone or a change of its frequency while it sounds;
// it lasts until the tone stops or changes. endUs is empty while it sounds.
struct Beep {
  TimeUs startUs = 0;
  double hz = 0.0;
  std::optional<TimeUs> endUs;

  template <typename Archive>
  void archive(Archive& archive) {
    archive(startUs, hz, endUs);
  }
};

}  // namespace board
