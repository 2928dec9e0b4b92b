// Keypad scanner. Twelve keys sit in a matrix of three rows, selected through
// the row decoder IC3 (address IC3_A/B/C, enable IC3_EN), read on the column
// lines COL0..COL3; four more keys have direct lines BUT0..BUT3 and count as
// row 3. A closed contact reads low. Each key is debounced on its own: it
// counts as pressed after ZORBUTTONS_DEBOUNCETIME uninterrupted low readings
// and as released at the first high reading.
#include "ZorButtons.h"

namespace {

constexpr uint8_t kDirectRow = 3;

}  // namespace

// Entry i is the key in row i / 4 on column (or direct line) i % 4.
ZorButtonStruct zorButtonArray[ZORBUTTONS_BUTTONAMOUNT] = {
    {COL0_GPIO_Port, COL0_Pin, 0, 0, 0, false},  {COL1_GPIO_Port, COL1_Pin, 0, 1, 0, false},
    {COL2_GPIO_Port, COL2_Pin, 0, 2, 0, false},  {COL3_GPIO_Port, COL3_Pin, 0, 3, 0, false},
    {COL0_GPIO_Port, COL0_Pin, 1, 4, 0, false},  {COL1_GPIO_Port, COL1_Pin, 1, 5, 0, false},
    {COL2_GPIO_Port, COL2_Pin, 1, 6, 0, false},  {COL3_GPIO_Port, COL3_Pin, 1, 7, 0, false},
    {COL0_GPIO_Port, COL0_Pin, 2, 8, 0, false},  {COL1_GPIO_Port, COL1_Pin, 2, 9, 0, false},
    {COL2_GPIO_Port, COL2_Pin, 2, 10, 0, false}, {COL3_GPIO_Port, COL3_Pin, 2, 11, 0, false},
    {BUT0_GPIO_Port, BUT0_Pin, 3, 12, 0, false}, {BUT1_GPIO_Port, BUT1_Pin, 3, 13, 0, false},
    {BUT2_GPIO_Port, BUT2_Pin, 3, 14, 0, false}, {BUT3_GPIO_Port, BUT3_Pin, 3, 15, 0, false},
};

namespace {

constexpr GPIO_PinState bitLevel(uint8_t value, uint8_t bit) {
  return ((value >> bit) & 0x01U) != 0 ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

// A direct key only disables the decoder and leaves the address lines alone.
void selectRow(uint8_t rowNumber) {
  if (rowNumber == kDirectRow) {
    HAL_GPIO_WritePin(IC3_EN_GPIO_Port, IC3_EN_Pin, GPIO_PIN_RESET);
    return;
  }
  HAL_GPIO_WritePin(IC3_A_GPIO_Port, IC3_A_Pin, bitLevel(rowNumber, 0));
  HAL_GPIO_WritePin(IC3_B_GPIO_Port, IC3_B_Pin, bitLevel(rowNumber, 1));
  HAL_GPIO_WritePin(IC3_C_GPIO_Port, IC3_C_Pin, bitLevel(rowNumber, 2));
  HAL_GPIO_WritePin(IC3_EN_GPIO_Port, IC3_EN_Pin, GPIO_PIN_SET);
}

void debounce(ZorButtonStruct& button, bool contactClosed, uint8_t dt) {
  if (!contactClosed) {
    button.pressedTime = 0;
    button.isPressed = false;
    return;
  }
  button.pressedTime = static_cast<uint16_t>(button.pressedTime + dt);
  if (button.pressedTime >= ZORBUTTONS_DEBOUNCETIME) {
    button.pressedTime = ZORBUTTONS_DEBOUNCETIME;
    button.isPressed = true;
  }
}

}  // namespace

// Every entry selects its own row, also when the entry before it selected the
// same one: the decoder's address lines change while IC3_EN is high when the
// scan moves on to the next matrix row, and the scan ends with it low.
void ZORBUTTONS_checkButtons(uint8_t dt) {
  for (ZorButtonStruct& button : zorButtonArray) {
    selectRow(button.rowNumber);
    const bool contactClosed =
        HAL_GPIO_ReadPin(button.LINE_GPIO_PORT, button.LINE_GPIO_PIN) == GPIO_PIN_RESET;
    debounce(button, contactClosed, dt);
  }
}
