/*
 * Replaces the chip library with functions that write into one shared State, which the fakechip
 * accessors then read back to the tests. Driver calls to HAL_GPIO_WritePin and HAL_GPIO_ReadPin
 * append records, and writes also update a level per pin; register accesses go through
 * CHIP_BusRead and CHIP_BusWrite to a map. A test calls reset first and then installs a pin reader
 * if it needs one, because reset discards the reader along with everything else. clearRecords
 * drops just the logs, so pin levels carry over from one driver call to the next.
 */
#include "FakeChip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace fakechip {
namespace {

struct State {
  std::vector<PinWrite> writes;
  std::vector<PinRead> reads;
  std::map<std::pair<GPIO_TypeDef*, int>, bool> outputs;
  PinReader reader;
  uint32_t tick = 0;
  bool toneRunning = false;
  int toneStarts = 0;
  int toneStops = 0;
  std::vector<AdcStart> adcStarts;
  std::map<uintptr_t, uint32_t> registers;  // by address, as last written
};

// Built on first use, so it exists even if a static initialiser in another source file calls in
// first.
State& state() {
  static State instance;
  return instance;
}

// Returns -1 for a mask that is empty or names several pins. outputHigh then finds no entry and
// answers false, and pinName gives a text such as PB-1.
int pinIndex(uint16_t mask) {
  for (int i = 0; i < 16; ++i) {
    if (mask == (1U << i)) return i;
  }
  return -1;
}

}  // namespace

void reset() {
  state() = State{};
}

const std::vector<PinWrite>& writes() {
  return state().writes;
}
const std::vector<PinRead>& reads() {
  return state().reads;
}

void clearRecords() {
  state().writes.clear();
  state().reads.clear();
  state().adcStarts.clear();
}

void setPinReader(PinReader reader) {
  state().reader = std::move(reader);
}

bool outputHigh(GPIO_TypeDef* port, uint16_t pin) {
  const auto found = state().outputs.find({port, pinIndex(pin)});
  return found != state().outputs.end() && found->second;
}

void setTick(uint32_t ms) {
  state().tick = ms;
}
uint32_t tick() {
  return state().tick;
}

bool toneChannelRunning() {
  return state().toneRunning;
}
int toneChannelStarts() {
  return state().toneStarts;
}
int toneChannelStops() {
  return state().toneStops;
}

const std::vector<AdcStart>& adcStarts() {
  return state().adcStarts;
}

std::string pinName(GPIO_TypeDef* port, uint16_t pin) {
  const char letter = port == GPIOA   ? 'A'
                      : port == GPIOB ? 'B'
                      : port == GPIOC ? 'C'
                      : port == GPIOH ? 'H'
                                      : '?';
  return std::string("P") + letter + std::to_string(pinIndex(pin));
}

}  // namespace fakechip

using fakechip::state;

extern "C" {

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  state().writes.push_back({GPIOx, GPIO_Pin, PinState});
  // One call may set several pins: it makes one record but an output entry for each bit, so mask
  // 0x0003 updates pins 0 and 1.
  for (int i = 0; i < 16; ++i) {
    if ((GPIO_Pin >> i) & 1U) state().outputs[{GPIOx, i}] = PinState != GPIO_PIN_RESET;
  }
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  state().reads.push_back({GPIOx, GPIO_Pin});
  return state().reader ? state().reader(GPIOx, GPIO_Pin) : GPIO_PIN_SET;
}

uint32_t HAL_GetTick(void) {
  return state().tick;
}

// Like the library: a start while the channel runs reports an error and
// changes nothing.
HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim != &htim1 || Channel != TIM_CHANNEL_1) return HAL_ERROR;
  if (state().toneRunning) return HAL_ERROR;
  state().toneRunning = true;
  ++state().toneStarts;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel) {
  // Stops are counted even when the channel is idle, unlike starts, which count only on success.
  if (htim != &htim1 || Channel != TIM_CHANNEL_1) return HAL_ERROR;
  state().toneRunning = false;
  ++state().toneStops;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef* hadc, uint32_t* pData, uint32_t Length) {
  state().adcStarts.push_back({hadc, pData, Length});
  return HAL_OK;
}

}  // extern "C"

// The drivers store to registers such as TIM1->ARR; each register reads
// what was last written to it (0 at first).
extern "C" uint32_t CHIP_BusRead(uintptr_t address, uint32_t) {
  const auto& registers = fakechip::state().registers;
  const auto found = registers.find(address);
  return found == registers.end() ? 0U : found->second;
}

extern "C" void CHIP_BusWrite(uintptr_t address, uint32_t, uint32_t value) {
  fakechip::state().registers[address] = value;
}
