// The keypad scan and the display refresh, call by call: every pin write
// and read that they make, in order, against a sequence written out from
// their algorithms. Linked once with the drivers' sources and once with the
// display_object module in place of the display's source.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "ZorButtons.h"
#include "ZorDisplay.h"
#include "main.h"

namespace {

// ---- the recording pin layer

std::vector<std::string> calls;
std::bitset<16> closedContacts;  // by scanner entry
bool decoderEnabled = false;
int decoderAddress = 0;

std::string portPin(GPIO_TypeDef* port, uint16_t pin) {
  std::string name = port == GPIOA ? "PA" : port == GPIOB ? "PB" : port == GPIOC ? "PC" : "P?";
  for (int bit = 0; bit < 16; ++bit) {
    if (pin == (1U << bit)) return name + std::to_string(bit);
  }
  return name + "?" + std::to_string(pin);
}

// The keypad as wired: a matrix key pulls its column low while the decoder
// selects its row; a direct key pulls its own line low.
GPIO_PinState contactLevel(const std::string& line) {
  static const char* const columns[4] = {"PA10", "PB3", "PB5", "PB4"};
  static const char* const direct[4] = {"PB10", "PC1", "PC0", "PC3"};
  for (int i = 0; i < 4; ++i) {
    if (line == direct[i]) return closedContacts[12 + i] ? GPIO_PIN_RESET : GPIO_PIN_SET;
    if (line == columns[i] && decoderEnabled && decoderAddress < 3)
      return closedContacts[decoderAddress * 4 + i] ? GPIO_PIN_RESET : GPIO_PIN_SET;
  }
  return GPIO_PIN_SET;
}

void followDecoder(const std::string& pin, bool high) {
  const int bit = pin == "PB12" ? 1 : pin == "PB2" ? 2 : pin == "PB1" ? 4 : 0;
  if (bit != 0) decoderAddress = high ? (decoderAddress | bit) : (decoderAddress & ~bit);
  if (pin == "PC4") decoderEnabled = high;
}

}  // namespace

extern "C" {
void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  const std::string pin = portPin(GPIOx, GPIO_Pin);
  const bool high = PinState != GPIO_PIN_RESET;
  followDecoder(pin, high);
  calls.push_back(pin + (high ? "=1" : "=0"));
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  const std::string pin = portPin(GPIOx, GPIO_Pin);
  calls.push_back(pin + "?");
  return contactLevel(pin);
}
}

namespace {

// ---- the sequences, from the algorithms and the board's pin map

const std::string kIc3A = "PB12", kIc3B = "PB2", kIc3C = "PB1", kIc3En = "PC4";
const std::string kIc1A = "PC6", kIc1B = "PC5", kIc1En = "PA11";
const std::string kIc2Data = "PB15", kIc2Clk = "PB13", kIc2Update = "PB14";

std::string write(const std::string& pin, bool high) {
  return pin + (high ? "=1" : "=0");
}

// Each of the sixteen entries selects its row (the three address lines, then
// the enable) or, for the four direct keys, disables the decoder, and reads
// its line at once.
std::vector<std::string> scanCalls() {
  static const char* const lines[16] = {"PA10", "PB3", "PB5", "PB4", "PA10", "PB3", "PB5", "PB4",
                                        "PA10", "PB3", "PB5", "PB4", "PB10", "PC1", "PC0", "PC3"};
  std::vector<std::string> expected;
  for (int entry = 0; entry < 16; ++entry) {
    const int row = entry / 4;
    if (row < 3) {
      expected.push_back(write(kIc3A, (row & 1) != 0));
      expected.push_back(write(kIc3B, (row & 2) != 0));
      expected.push_back(write(kIc3C, (row & 4) != 0));
      expected.push_back(write(kIc3En, true));
    } else {
      expected.push_back(write(kIc3En, false));
    }
    expected.push_back(std::string(lines[entry]) + "?");
  }
  return expected;
}

// Digit-select number k with segment code `code`: the decoder dark, its
// address, the point (bit k of the dots) and segments g..a (code bits 1..7),
// a lit one sent low, each clocked in; the latch; the decoder lit again.
std::vector<std::string> refreshCalls(int k, uint8_t code, uint8_t dots) {
  std::vector<std::string> expected = {write(kIc1En, false), write(kIc1A, (k & 1) != 0),
                                       write(kIc1B, (k & 2) != 0)};
  auto shift = [&expected](bool lit) {
    expected.push_back(write(kIc2Data, !lit));
    expected.push_back(write(kIc2Clk, true));
    expected.push_back(write(kIc2Clk, false));
  };
  shift(((dots >> k) & 1) != 0);
  for (int bit = 1; bit <= 7; ++bit) shift(((code >> bit) & 1) != 0);
  expected.insert(expected.end(), {write(kIc2Update, true), write(kIc2Update, false), write(kIc1En, true)});
  return expected;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Two service ticks' scans and four refreshes, as the tick orders them
// (refresh, then scan), over a display image with a digit whose bits
// alternate, a code with the unsent bit 0 set, and two lit points.
TEST(PinCalls, ScansAndRefreshesMakeExactlyTheCallsOfTheirAlgorithms) {
  ZORDISPLAY_writeSegmCode(3, 0xAA);  // a, c, e, g: digit-select 0
  ZORDISPLAY_writeChar(2, '8');       // 0xFE, point lit: digit-select 1
  ZORDISPLAY_setDot(2, true);
  ZORDISPLAY_writeSegmCode(1, 0x55);  // b, d, f and bit 0: digit-select 2
  ZORDISPLAY_writeChar(0, ' ');       // blank, point lit: digit-select 3
  ZORDISPLAY_setDot(0, true);
  const uint8_t dots = 0x0A;

  // The keys held make no difference to the calls: a matrix key in row 1
  // and a direct key.
  closedContacts.set(5);
  closedContacts.set(13);

  std::vector<std::string> expected;
  append(expected, refreshCalls(0, 0xAA, dots));
  append(expected, scanCalls());
  append(expected, refreshCalls(1, 0xFE, dots));
  append(expected, scanCalls());
  append(expected, refreshCalls(2, 0x55, dots));
  append(expected, refreshCalls(3, 0x00, dots));

  calls.clear();
  ZORDISPLAY_updateDisplay();
  ZORBUTTONS_checkButtons(1);
  ZORDISPLAY_updateDisplay();
  ZORBUTTONS_checkButtons(1);
  ZORDISPLAY_updateDisplay();
  ZORDISPLAY_updateDisplay();

  EXPECT_EQ(calls.size(), 4U * 30U + 2U * (52U + 16U));
  EXPECT_EQ(calls, expected);
  // The scans saw the held keys: two low readings each, not yet pressed.
  EXPECT_EQ(zorButtonArray[5].pressedTime, 2);
  EXPECT_EQ(zorButtonArray[13].pressedTime, 2);
  EXPECT_EQ(zorButtonArray[6].pressedTime, 0);
}

}  // namespace
