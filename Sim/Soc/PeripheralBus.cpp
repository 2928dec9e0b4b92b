#include "PeripheralBus.h"

#include <cstdio>

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// The STM32F411's register blocks (their addresses from the device header),
// for reports on blocks that have no model.
struct BlockName {
  std::uint32_t base;
  const char* name;
};
constexpr BlockName kBlocks[] = {
    {TIM2_BASE, "TIM2"},   {TIM3_BASE, "TIM3"},     {TIM4_BASE, "TIM4"},       {TIM5_BASE, "TIM5"},
    {RTC_BASE, "RTC"},     {WWDG_BASE, "WWDG"},     {IWDG_BASE, "IWDG"},       {I2S2ext_BASE, "I2S2ext"},
    {SPI2_BASE, "SPI2"},   {SPI3_BASE, "SPI3"},     {I2S3ext_BASE, "I2S3ext"}, {USART2_BASE, "USART2"},
    {I2C1_BASE, "I2C1"},   {I2C2_BASE, "I2C2"},     {I2C3_BASE, "I2C3"},       {PWR_BASE, "PWR"},
    {TIM1_BASE, "TIM1"},   {USART1_BASE, "USART1"}, {USART6_BASE, "USART6"},   {ADC1_BASE, "ADC1"},
    {SDIO_BASE, "SDIO"},   {SPI1_BASE, "SPI1"},     {SPI4_BASE, "SPI4"},       {SYSCFG_BASE, "SYSCFG"},
    {EXTI_BASE, "EXTI"},   {TIM9_BASE, "TIM9"},     {TIM10_BASE, "TIM10"},     {TIM11_BASE, "TIM11"},
    {SPI5_BASE, "SPI5"},   {GPIOA_BASE, "GPIOA"},   {GPIOB_BASE, "GPIOB"},     {GPIOC_BASE, "GPIOC"},
    {GPIOD_BASE, "GPIOD"}, {GPIOE_BASE, "GPIOE"},   {GPIOH_BASE, "GPIOH"},     {CRC_BASE, "CRC"},
    {RCC_BASE, "RCC"},     {FLASH_R_BASE, "FLASH"}, {DMA1_BASE, "DMA1"},       {DMA2_BASE, "DMA2"},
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

void PeripheralBus::archive(state::Archive& archive) {
  archive(effects_);
}

}  // namespace soc
