// Seven-segment display driver. The screens write segment codes into
// displayMemory and dots into dotMemory from the main loop; the service tick
// multiplexes that image onto the four digits, one digit per refresh.
//
// Hardware: IC1 decodes the digit-select number (IC1_A, IC1_B; IC1_C stays
// low) while IC1_EN is high; IC2 is an eight-bit shift register that takes
// IC2_DATA on the rising edge of IC2_CLK and shows it on the rising edge of
// IC2_UPDATE. Segments are active low. Position p (0 = leftmost) is
// digit-select number 3 - p.
#include "ZorDisplay.h"

#include "ZorDisplayDictionary.h"
#include "main.h"

uint8_t displayMemory[ZORDISPLAY_DIGITAMOUNT] = {0xFE, 0xFE, 0xFE, 0xFE};  // 8888 until a screen writes
uint8_t dotMemory = 0;

namespace {

constexpr uint8_t kLastPosition = ZORDISPLAY_DIGITAMOUNT - 1;

constexpr uint8_t digitSelectOf(uint8_t position) {
  return static_cast<uint8_t>(kLastPosition - position);
}

constexpr GPIO_PinState levelOf(bool high) {
  return high ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

// One bit into IC2: the level is set while the clock is low, then the clock
// pulses. A lit segment is sent low.
void shiftOutSegment(bool lit) {
  HAL_GPIO_WritePin(IC2_DATA_GPIO_Port, IC2_DATA_Pin, levelOf(!lit));
  HAL_GPIO_WritePin(IC2_CLK_GPIO_Port, IC2_CLK_Pin, GPIO_PIN_SET);
  HAL_GPIO_WritePin(IC2_CLK_GPIO_Port, IC2_CLK_Pin, GPIO_PIN_RESET);
}

}  // namespace

void ZORDISPLAY_writeString(const char* str) {
  for (uint8_t position = 0; position < ZORDISPLAY_DIGITAMOUNT; ++position) {
    ZORDISPLAY_writeChar(position, str[position]);
  }
}

void ZORDISPLAY_writeChar(uint8_t segm, char c) {
  ZORDISPLAY_writeSegmCode(segm, charToSegmDictionary[static_cast<unsigned char>(c)]);
}

// Positions beyond the display are ignored, as ZORDISPLAY_setDot does, so a
// stray position can never write outside the image.
void ZORDISPLAY_writeSegmCode(uint8_t segm, uint8_t segmCode) {
  if (segm > kLastPosition) return;
  displayMemory[digitSelectOf(segm)] = segmCode;
}

void ZORDISPLAY_setDot(uint8_t segm, bool dot) {
  if (segm > kLastPosition) return;
  const uint8_t mask = static_cast<uint8_t>(1U << digitSelectOf(segm));
  dotMemory = static_cast<uint8_t>(dot ? (dotMemory | mask) : (dotMemory & ~mask));
}

// The digit is dark (IC1_EN low) while its address and segments change, so
// no other digit ever flashes the new pattern.
void ZORDISPLAY_updateDisplay(void) {
  static uint8_t segmNumber = 0;

  HAL_GPIO_WritePin(IC1_EN_GPIO_Port, IC1_EN_Pin, GPIO_PIN_RESET);
  ZORDISPLAY_sendDataToSegm(segmNumber, displayMemory[segmNumber]);
  HAL_GPIO_WritePin(IC1_EN_GPIO_Port, IC1_EN_Pin, GPIO_PIN_SET);

  segmNumber = static_cast<uint8_t>(segmNumber + 1);
  if (segmNumber >= ZORDISPLAY_DIGITAMOUNT) segmNumber = 0;
}

// Shift order: the dot first, then segments g, f, e, d, c, b, a (code bits
// 1 to 7), so that after eight clocks segment a sits in the first stage and
// the dot in the last. Bit 0 of the code is never sent.
void ZORDISPLAY_sendDataToSegm(uint8_t segmNumber, uint8_t data) {
  HAL_GPIO_WritePin(IC1_A_GPIO_Port, IC1_A_Pin, levelOf((segmNumber & 0x01U) != 0));
  HAL_GPIO_WritePin(IC1_B_GPIO_Port, IC1_B_Pin, levelOf((segmNumber & 0x02U) != 0));

  // The dot takes the place of the unused bit 0: one pass sends all eight.
  const uint8_t bits = static_cast<uint8_t>((data & 0xFEU) | ((dotMemory >> segmNumber) & 0x01U));
  for (uint8_t bit = 0; bit < 8; ++bit) {
    shiftOutSegment(((bits >> bit) & 0x01U) != 0);
  }

  HAL_GPIO_WritePin(IC2_UPDATE_GPIO_Port, IC2_UPDATE_Pin, GPIO_PIN_SET);
  HAL_GPIO_WritePin(IC2_UPDATE_GPIO_Port, IC2_UPDATE_Pin, GPIO_PIN_RESET);
}
