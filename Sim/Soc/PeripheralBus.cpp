#include "PeripheralBus.h"

#include <cstdio>

namespace soc {
namespace {

// The STM32F411's register blocks (RM0383 table 1), for reports on blocks
// that have no model.
struct BlockName {
  std::uint32_t base;
  const char* name;
};
constexpr BlockName kBlocks[] = {
    {0x40000000, "TIM2"},  {0x40000400, "TIM3"},   {0x40000800, "TIM4"},    {0x40000C00, "TIM5"},
    {0x40002800, "RTC"},   {0x40002C00, "WWDG"},   {0x40003000, "IWDG"},    {0x40003400, "I2S2ext"},
    {0x40003800, "SPI2"},  {0x40003C00, "SPI3"},   {0x40004000, "I2S3ext"}, {0x40004400, "USART2"},
    {0x40005400, "I2C1"},  {0x40005800, "I2C2"},   {0x40005C00, "I2C3"},    {0x40007000, "PWR"},
    {0x40010000, "TIM1"},  {0x40011000, "USART1"}, {0x40011400, "USART6"},  {0x40012000, "ADC1"},
    {0x40012C00, "SDIO"},  {0x40013000, "SPI1"},   {0x40013400, "SPI4"},    {0x40013800, "SYSCFG"},
    {0x40013C00, "EXTI"},  {0x40014000, "TIM9"},   {0x40014400, "TIM10"},   {0x40014800, "TIM11"},
    {0x40015000, "SPI5"},  {0x40020000, "GPIOA"},  {0x40020400, "GPIOB"},   {0x40020800, "GPIOC"},
    {0x40020C00, "GPIOD"}, {0x40021000, "GPIOE"},  {0x40021C00, "GPIOH"},   {0x40023000, "CRC"},
    {0x40023800, "RCC"},   {0x40023C00, "FLASH"},  {0x40026000, "DMA1"},    {0x40026400, "DMA2"},
};

std::string offsetText(const char* block, std::uint32_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "%s +0x%x", block, offset);
  return text;
}

}  // namespace

PeripheralBus::PeripheralBus() = default;

void PeripheralBus::attach(Peripheral& peripheral) {
  for (std::uint32_t address = peripheral.base(); address < peripheral.base() + peripheral.size();
       address += kPeripheralBlockSize) {
    blocks_[(address - kPeripherals.base) / kPeripheralBlockSize] = &peripheral;
  }
}

Peripheral* PeripheralBus::find(std::uint32_t address) const {
  if (kPeripherals.contains(address)) return blocks_[(address - kPeripherals.base) / kPeripheralBlockSize];
  if (kSystemControlSpace.contains(address)) return scs_;
  return nullptr;
}

std::uint32_t PeripheralBus::read(std::uint32_t address, unsigned size) {
  Peripheral* peripheral = find(address);
  if (peripheral == nullptr) throw AccessError("unmodelled register");
  bool volatileRead = true;
  try {
    const std::uint32_t value = peripheral->read(address - peripheral->base(), size, volatileRead);
    if (volatileRead) ++effects_;
    return value;
  } catch (const AccessError&) {
    if (volatileRead) ++effects_;
    throw;
  }
}

void PeripheralBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  Peripheral* peripheral = find(address);
  if (peripheral == nullptr) throw AccessError("unmodelled register");
  ++effects_;
  peripheral->write(address - peripheral->base(), size, value);
}

std::string PeripheralBus::describe(std::uint32_t address) const {
  if (Peripheral* peripheral = find(address)) {
    return peripheral->name() + " " + peripheral->registerName(address - peripheral->base());
  }
  if (kPeripherals.contains(address)) {
    const std::uint32_t block = address & ~(kPeripheralBlockSize - 1);
    for (const BlockName& known : kBlocks) {
      if (known.base == block) return offsetText(known.name, address - block);
    }
    return "no peripheral";
  }
  if (kSystemControlSpace.contains(address)) return offsetText("SCS", address - kSystemControlSpace.base);
  if (address >= 0xE0001000U && address < 0xE0002000U) return offsetText("DWT", address - 0xE0001000U);
  if (address < 0xE0001000U) return offsetText("ITM", address - 0xE0000000U);
  if (address >= 0xE0002000U && address < 0xE0003000U) return offsetText("FPB", address - 0xE0002000U);
  return "private peripheral bus";
}

}  // namespace soc
