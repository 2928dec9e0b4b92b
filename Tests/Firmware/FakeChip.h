// A small stand-in for the chip library calls that the firmware's drivers
// make: it records pin writes and reads, answers reads from a script, keeps a
// settable millisecond counter, follows the buzzer channel's start and stop,
// and keeps the registers that the drivers write directly (TIM1->ARR).
#ifndef TESTS_FIRMWARE_FAKECHIP_H
#define TESTS_FIRMWARE_FAKECHIP_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main.h"

namespace fakechip {

struct PinWrite {
  GPIO_TypeDef* port;
  uint16_t pin;
  GPIO_PinState level;
};

struct PinRead {
  GPIO_TypeDef* port;
  uint16_t pin;
};

struct AdcStart {
  ADC_HandleTypeDef* hadc;
  uint32_t* data;
  uint32_t length;
};

// Answers a pin read; the default reads every line high (no key closed).
using PinReader = std::function<GPIO_PinState(GPIO_TypeDef* port, uint16_t pin)>;

// Everything back to power-up: no records, all outputs low, reads high,
// tick 0, buzzer channel idle, every register zero.
void reset();

const std::vector<PinWrite>& writes();
const std::vector<PinRead>& reads();
void clearRecords();
void setPinReader(PinReader reader);
// The level last written to a pin (low if never written).
bool outputHigh(GPIO_TypeDef* port, uint16_t pin);

void setTick(uint32_t ms);
uint32_t tick();

// Buzzer channel (TIM1 channel 1): running between a successful start and a stop.
bool toneChannelRunning();
int toneChannelStarts();  // successful starts since reset
int toneChannelStops();

const std::vector<AdcStart>& adcStarts();

// "PB13" for GPIOB pin mask 0x2000: readable failure messages.
std::string pinName(GPIO_TypeDef* port, uint16_t pin);

}  // namespace fakechip

#endif  // TESTS_FIRMWARE_FAKECHIP_H
