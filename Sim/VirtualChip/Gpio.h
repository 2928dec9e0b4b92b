// The GPIO ports (RM0383 chapter 8) and the EXTI/SYSCFG set-up of interrupt
// pins: each pin's mode, type, speed, pull and alternate function live in
// the port's registers; output levels go to the board, inputs come from it.
// Using a pin against its configuration is a fault of the firmware.
#pragma once

#include <array>
#include <cstdint>

#include "BoardTypes.h"
#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class Gpio {
 public:
  explicit Gpio(Chip& chip);

  void init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init);
  GPIO_PinState read(GPIO_TypeDef* port, std::uint16_t pins);
  void write(GPIO_TypeDef* port, std::uint16_t pins, GPIO_PinState state);

  // True when the pin is in alternate-function mode `af` with its port clocked.
  static bool isAlternate(GPIO_TypeDef* port, int pin, std::uint32_t af);
  bool irqAsserted(int irqn) const;

 private:
  static constexpr int kPorts = 6;  // A, B, C, D, E, H
  enum : std::int8_t { kReleased = -1, kLow = 0, kHigh = 1 };

  int portIndex(const GPIO_TypeDef* port) const;
  void requireClock(int index, const char* action);
  void reportLevel(int index, int pin);
  static board::PinId pinId(int index, int pin);
  static bool onBoard(int index);

  Chip& chip_;
  std::array<std::array<std::int8_t, 16>, kPorts> reported_{};
  std::array<std::uint16_t, kPorts> configured_{};  // pins set up by HAL_GPIO_Init
};

}  // namespace vchip
