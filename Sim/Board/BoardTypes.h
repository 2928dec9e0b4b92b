// Vocabulary of the board model: ports and pins of the microcontroller, the
// board's nets, keys, knobs and what the display shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace board {

using TimeUs = std::uint64_t;  // virtual time since power-on, microseconds

enum class Port : std::uint8_t { A = 0, B = 1, C = 2, H = 3 };
inline constexpr int kPortCount = 4;

struct PinId {
  Port port;
  std::uint8_t pin;  // 0 .. 15
  friend constexpr bool operator==(PinId a, PinId b) { return a.port == b.port && a.pin == b.pin; }
};

// Every net of the board that reaches a microcontroller pin.
enum class Net : std::uint8_t {
  RES1,
  RES2,  // PA0, PA1 (analog)
  USART_TX,
  USART_RX,  // PA2, PA3
  GREEN1,
  GREEN2,
  YELLOW1,  // PA5, PA6, PA7
  BUZZER,   // PA8, TIM1 channel 1
  RED2,     // PA9
  COL0,     // PA10
  IC1_EN,
  IC1_C,  // PA11, PA12
  IC3_C,
  IC3_B,  // PB1, PB2
  COL1,
  COL3,
  COL2,     // PB3, PB4, PB5
  YELLOW2,  // PB6
  I2C_SCL,
  I2C_SDA,  // PB8, PB9
  BUT0,     // PB10
  IC3_A,    // PB12
  IC2_CLK,
  IC2_UPDATE,
  IC2_DATA,  // PB13, PB14, PB15
  BUT2,
  BUT1,
  BUT3,  // PC0, PC1, PC3
  IC3_EN,
  IC1_B,
  IC1_A,  // PC4, PC5, PC6
  RED1,   // PC7
  B1,     // PC13
  Count
};
inline constexpr int kNetCount = static_cast<int>(Net::Count);

PinId pinOf(Net net);
std::optional<Net> netAt(PinId pin);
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
// The raw readings (0 .. 4095) of RES1 and RES2, in Knob order.
using KnobReadings = std::array<std::uint16_t, 2>;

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
