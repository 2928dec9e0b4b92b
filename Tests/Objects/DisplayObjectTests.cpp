// The display_object deliverable linked on its own against a character table
// and a pin writer of this program: one refresh loads one digit onto the pins.
#include <gtest/gtest.h>

#include <vector>

#include "ZorDisplay.h"
#include "ZorDisplayDictionary.h"
#include "main.h"

namespace {

struct PinWrite {
  GPIO_TypeDef* port;
  uint16_t pin;
  GPIO_PinState level;
};
std::vector<PinWrite> pinWrites;

bool is(const PinWrite& write, GPIO_TypeDef* port, uint16_t pin) {
  return write.port == port && write.pin == pin;
}

}  // namespace

extern "C" {
// Character 1 stands for the segments a, c, d, f, g (a 5); every other is blank.
const uint8_t charToSegmDictionary[256] = {0x00, 0xB6};

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  pinWrites.push_back({GPIOx, GPIO_Pin, PinState});
}
}

namespace {

TEST(DisplayModule, RefreshShiftsTheRightmostDigitWithItsPointActiveLow) {
  ZORDISPLAY_writeChar(3, '\x01');
  ZORDISPLAY_setDot(3, true);
  ZORDISPLAY_updateDisplay();  // the first refresh loads the rightmost digit

  ASSERT_EQ(pinWrites.size(), 30U);
  EXPECT_TRUE(is(pinWrites.front(), IC1_EN_GPIO_Port, IC1_EN_Pin));
  EXPECT_EQ(pinWrites.front().level, GPIO_PIN_RESET);
  EXPECT_TRUE(is(pinWrites.back(), IC1_EN_GPIO_Port, IC1_EN_Pin));
  EXPECT_EQ(pinWrites.back().level, GPIO_PIN_SET);

  // The data level at each rising clock edge: the point, then g f e d c b a.
  std::vector<int> shifted;
  GPIO_PinState data = GPIO_PIN_RESET;
  for (const PinWrite& write : pinWrites) {
    if (is(write, IC2_DATA_GPIO_Port, IC2_DATA_Pin)) data = write.level;
    if (is(write, IC2_CLK_GPIO_Port, IC2_CLK_Pin) && write.level == GPIO_PIN_SET) shifted.push_back(data);
  }
  EXPECT_EQ(shifted, (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 0}));
}

}  // namespace
