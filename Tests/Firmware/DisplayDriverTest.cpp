// The seven-segment display driver, seen from its pins: a small model of the
// display hardware decodes the pin writes into what each digit shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "FakeChip.h"
#include "ZorDisplay.h"
#include "ZorDisplayDictionary.h"

namespace {

// The image the firmware starts with, taken before any test writes to it.
const std::array<uint8_t, 4> kImageAtReset = {displayMemory[0], displayMemory[1], displayMemory[2],
                                              displayMemory[3]};
const uint8_t kDotsAtReset = dotMemory;

// Segment codes as a person reads them off a digit: bit 7 = a ... bit 1 = g,
// bit 0 = the decimal point.
constexpr uint8_t kDot = 0x01;

// The display hardware: IC2 shifts IC2_DATA in on the rising edge of IC2_CLK
// and shows it on the rising edge of IC2_UPDATE (active low); IC1 lights the
// digit addressed by IC1_B:IC1_A while IC1_EN is high; address k is position
// 3 - k. A glitch is a change of the shown pattern or the address while a
// digit is lit.
class DisplayHardware {
 public:
  void apply(const fakechip::PinWrite& w) {
    const bool high = w.level != GPIO_PIN_RESET;
    if (w.port == IC2_DATA_GPIO_Port && w.pin == IC2_DATA_Pin) {
      if (clock_) ++dataChangesWhileClockHigh;
      data_ = high;
    } else if (w.port == IC2_CLK_GPIO_Port && w.pin == IC2_CLK_Pin) {
      if (high && !clock_) shift_ = static_cast<uint8_t>((shift_ << 1) | (data_ ? 1 : 0));
      clock_ = high;
    } else if (w.port == IC2_UPDATE_GPIO_Port && w.pin == IC2_UPDATE_Pin) {
      if (high && !update_) {
        if (enable_ && latch_ != shift_) ++glitches;
        latch_ = shift_;
      }
      update_ = high;
    } else if (w.port == IC1_A_GPIO_Port && w.pin == IC1_A_Pin) {
      setAddressBit(0, high);
    } else if (w.port == IC1_B_GPIO_Port && w.pin == IC1_B_Pin) {
      setAddressBit(1, high);
    } else if (w.port == IC1_EN_GPIO_Port && w.pin == IC1_EN_Pin) {
      enable_ = high;
    } else {
      ++foreignWrites;
    }
    if (enable_) shown[3 - address_] = segmentsOf(latch_);
  }

  int litAddress() const { return enable_ ? address_ : -1; }

  std::array<int, 4> shown = {-1, -1, -1, -1};  // by position; -1: never lit
  int glitches = 0;
  int dataChangesWhileClockHigh = 0;
  int foreignWrites = 0;

 private:
  // The first bit shifted in (the dot) ends in the last stage, the last one
  // (segment a) in the first; a lit segment is low.
  static int segmentsOf(uint8_t stages) {
    const uint8_t lit = static_cast<uint8_t>(~stages);
    uint8_t code = 0;
    for (int i = 0; i < 8; ++i) {
      if ((lit >> i) & 1U) code = static_cast<uint8_t>(code | (0x80U >> i));
    }
    return code;
  }

  void setAddressBit(int bit, bool high) {
    const int next = high ? (address_ | (1 << bit)) : (address_ & ~(1 << bit));
    if (enable_ && next != address_) ++glitches;
    address_ = next;
  }

  bool data_ = false, clock_ = false, update_ = false, enable_ = false;
  uint8_t shift_ = 0, latch_ = 0;
  int address_ = 0;
};

uint8_t glyph(char c) {
  return charToSegmDictionary[static_cast<unsigned char>(c)];
}

class DisplayDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakechip::reset();
    std::memcpy(displayMemory, kImageAtReset.data(), 4);
    dotMemory = kDotsAtReset;
  }

  // Runs one refresh and feeds its pin writes to the hardware model.
  void refresh() {
    fakechip::clearRecords();
    ZORDISPLAY_updateDisplay();
    for (const auto& w : fakechip::writes()) hardware.apply(w);
  }

  // A whole frame: every digit loaded once, whatever digit comes next.
  std::array<int, 4> frame() {
    for (int i = 0; i < 4; ++i) refresh();
    return hardware.shown;
  }

  DisplayHardware hardware;
};

TEST_F(DisplayDriverTest, ShowsEightsWithoutDotsUntilAScreenWrites) {
  const std::array<int, 4> eights = {0xFE, 0xFE, 0xFE, 0xFE};
  EXPECT_EQ(frame(), eights);
  EXPECT_EQ(hardware.glitches, 0);
}

TEST_F(DisplayDriverTest, RefreshLoadsOneDigitInThirtyPinWritesWithTheDecoderDark) {
  ZORDISPLAY_writeString("8888");
  dotMemory = 0x0F;
  struct Pin {
    GPIO_TypeDef* port;
    uint16_t pin;
  };
  const Pin en{IC1_EN_GPIO_Port, IC1_EN_Pin}, a{IC1_A_GPIO_Port, IC1_A_Pin}, b{IC1_B_GPIO_Port, IC1_B_Pin},
      data{IC2_DATA_GPIO_Port, IC2_DATA_Pin}, clk{IC2_CLK_GPIO_Port, IC2_CLK_Pin},
      upd{IC2_UPDATE_GPIO_Port, IC2_UPDATE_Pin};
  std::vector<std::pair<Pin, GPIO_PinState>> expected = {
      {en, GPIO_PIN_RESET}, {a, GPIO_PIN_RESET}, {b, GPIO_PIN_RESET}};
  for (int bit = 0; bit < 8; ++bit) {  // dot and all seven segments lit: every bit low
    expected.push_back({data, GPIO_PIN_RESET});
    expected.push_back({clk, GPIO_PIN_SET});
    expected.push_back({clk, GPIO_PIN_RESET});
  }
  expected.insert(expected.end(), {{upd, GPIO_PIN_SET}, {upd, GPIO_PIN_RESET}, {en, GPIO_PIN_SET}});

  // Find the refresh of digit-select number 0, then check its writes.
  for (int i = 0; i < 4 && !(fakechip::writes().size() == 30 && hardware.litAddress() == 0); ++i) refresh();
  ASSERT_EQ(hardware.litAddress(), 0);
  const auto& writes = fakechip::writes();
  ASSERT_EQ(writes.size(), expected.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i));
    EXPECT_EQ(fakechip::pinName(writes[i].port, writes[i].pin),
              fakechip::pinName(expected[i].first.port, expected[i].first.pin));
    EXPECT_EQ(writes[i].level, expected[i].second);
  }
}

TEST_F(DisplayDriverTest, LoadsTheDigitsRightToLeftOnePerRefreshWithoutGlitches) {
  std::vector<int> order;
  for (int i = 0; i < 8; ++i) {
    refresh();
    order.push_back(hardware.litAddress());
  }
  // Starting anywhere in the cycle, addresses follow 0, 1, 2, 3, 0, ...
  for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % 4) << i;
  EXPECT_EQ(hardware.glitches, 0);
  EXPECT_EQ(hardware.dataChangesWhileClockHigh, 0);
  EXPECT_EQ(hardware.foreignWrites, 0) << "IC1_C and all other pins stay untouched";
}

struct TextCase {
  const char* name;
  std::array<char, 4> text;
  std::array<int, 4> shown;
};

class DisplayTextTest : public DisplayDriverTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DisplayTextTest, ShowsFourCharactersLeftToRight) {
  ZORDISPLAY_writeString(GetParam().text.data());
  EXPECT_EQ(frame(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayTextTest,
    ::testing::Values(TextCase{"word", {'h', 'e', 'l', 'p'}, {0x6E, 0x9E, 0x1C, 0xCE}},
                      TextCase{"number", {'-', '4', '0', '7'}, {0x02, 0x66, 0xFC, 0xE0}},
                      TextCase{"blanks", {' ', ' ', ' ', ' '}, {0, 0, 0, 0}},
                      TextCase{"upperCaseIsBlank", {'H', 'E', 'L', 'P'}, {0, 0, 0, 0}},
                      TextCase{"unmappedIsBlank", {'k', '.', 'x', '\xFF'}, {0, 0, 0, 0}},
                      TextCase{"nulIsAnOrdinaryBlank", {'a', '\0', 'b', 'c'}, {0xEE, 0, 0x3E, 0x9C}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DisplayDriverTest, DotsBelongToPositionsAndOutliveTheCharacters) {
  ZORDISPLAY_writeString("1234");
  ZORDISPLAY_setDot(0, true);
  ZORDISPLAY_setDot(3, true);
  ZORDISPLAY_setDot(3, false);  // clears only the rightmost dot
  ZORDISPLAY_setDot(2, true);
  ZORDISPLAY_writeString("5678");
  EXPECT_EQ(frame(), (std::array<int, 4>{glyph('5') | kDot, glyph('6'), glyph('7') | kDot, glyph('8')}));
  EXPECT_EQ(dotMemory, 0x0A) << "position 0 is bit 3, position 2 bit 1";
}

TEST_F(DisplayDriverTest, ACodeWithBitZeroSetLightsNoDot) {
  ZORDISPLAY_writeString("    ");
  ZORDISPLAY_writeSegmCode(1, 0xFF);
  EXPECT_EQ(frame(), (std::array<int, 4>{0, 0xFE, 0, 0}));
}

TEST_F(DisplayDriverTest, PositionsBeyondTheDisplayChangeNothing) {
  ZORDISPLAY_writeString("abcd");
  ZORDISPLAY_setDot(1, true);
  const std::array<uint8_t, 4> image = {displayMemory[0], displayMemory[1], displayMemory[2],
                                        displayMemory[3]};
  for (int position : {4, 7, 8, 255}) {
    ZORDISPLAY_setDot(static_cast<uint8_t>(position), true);
    ZORDISPLAY_writeChar(static_cast<uint8_t>(position), '8');
    ZORDISPLAY_writeSegmCode(static_cast<uint8_t>(position), 0xFE);
  }
  EXPECT_EQ((std::array<uint8_t, 4>{displayMemory[0], displayMemory[1], displayMemory[2], displayMemory[3]}),
            image);
  EXPECT_EQ(dotMemory, 0x04);
  EXPECT_EQ(frame(), (std::array<int, 4>{glyph('a'), glyph('b') | kDot, glyph('c'), glyph('d')}));
}

TEST(DisplayDictionaryTest, LightsExactlyTheThirtyTwoGlyphs) {
  const std::array<std::pair<char, uint8_t>, 32> glyphs = {{
      {'-', 0x02}, {'0', 0xFC}, {'1', 0x60}, {'2', 0xDA}, {'3', 0xF2}, {'4', 0x66}, {'5', 0xB6}, {'6', 0xBE},
      {'7', 0xE0}, {'8', 0xFE}, {'9', 0xF6}, {'a', 0xEE}, {'b', 0x3E}, {'c', 0x9C}, {'d', 0x7A}, {'e', 0x9E},
      {'f', 0x8E}, {'g', 0xBE}, {'h', 0x6E}, {'i', 0x0C}, {'j', 0x70}, {'l', 0x1C}, {'n', 0x2A}, {'o', 0x3A},
      {'p', 0xCE}, {'q', 0xE6}, {'r', 0x0A}, {'s', 0xB6}, {'t', 0x1E}, {'u', 0x7C}, {'y', 0x76}, {'z', 0xDA},
  }};
  std::array<uint8_t, 256> expected{};
  for (const auto& [c, code] : glyphs) expected[static_cast<unsigned char>(c)] = code;
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(charToSegmDictionary[byte], expected[byte]) << "byte " << byte;
}

}  // namespace
