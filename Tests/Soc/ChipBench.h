// The chip model's bench: the STM32F411 without a processor and without a
// board, its registers written and read at their addresses as the firmware
// would, virtual time moved by hand, its pins and analog inputs driven and
// watched by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "Soc/MemoryMap.h"
#include "Soc/MemoryPort.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"

namespace soc_test {

// The SRAM the DMA writes into, filled as the chip's is at power-on.
class SramPort final : public soc::MemoryPort {
 public:
  SramPort() : sram_(soc::kSram.size, 0xA5) {}
  bool write(std::uint32_t address, const void* data, std::uint32_t size) override {
    if (!soc::kSram.contains(address, size)) return false;
    std::memcpy(sram_.data() + (address - soc::kSram.base), data, size);
    return true;
  }
  std::optional<std::uint32_t> read32(std::uint32_t address) const {
    if (!soc::kSram.contains(address, 4)) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, sram_.data() + (address - soc::kSram.base), 4);
    return value;
  }

 private:
  std::vector<std::uint8_t> sram_;
};

// RM0383 and PM0214 addresses.
constexpr std::uint32_t RCC = 0x40023800, RCC_CR = RCC, RCC_PLLCFGR = RCC + 0x04, RCC_CFGR = RCC + 0x08,
                        RCC_AHB1ENR = RCC + 0x30, RCC_APB1ENR = RCC + 0x40, RCC_APB2ENR = RCC + 0x44,
                        RCC_BDCR = RCC + 0x70;
constexpr std::uint32_t PWR_CR = 0x40007000, FLASH_ACR = 0x40023C00;
constexpr std::uint32_t TIM11 = 0x40014800, TIM_CR1 = 0x00, TIM_DIER = 0x0C, TIM_SR = 0x10, TIM_EGR = 0x14,
                        TIM_PSC = 0x28, TIM_ARR = 0x2C;
constexpr std::uint32_t STK_CTRL = 0xE000E010, STK_LOAD = 0xE000E014, STK_VAL = 0xE000E018;
constexpr std::uint32_t ADC1 = 0x40012000, ADC_SR = ADC1, ADC_CR1 = ADC1 + 0x04, ADC_CR2 = ADC1 + 0x08,
                        ADC_SMPR2 = ADC1 + 0x10, ADC_SQR1 = ADC1 + 0x2C, ADC_SQR3 = ADC1 + 0x34,
                        ADC_DR = ADC1 + 0x4C, ADC_CCR = ADC1 + 0x304;
constexpr std::uint32_t DMA2 = 0x40026400, DMA_LISR = DMA2, DMA_LIFCR = DMA2 + 0x08, DMA_S0CR = DMA2 + 0x10,
                        DMA_S0NDTR = DMA2 + 0x14, DMA_S0PAR = DMA2 + 0x18, DMA_S0M0AR = DMA2 + 0x1C;
constexpr std::uint32_t GPIOA = 0x40020000, GPIOB = 0x40020400, GPIO_MODER = 0x00, GPIO_OTYPER = 0x04,
                        GPIO_PUPDR = 0x0C, GPIO_IDR = 0x10, GPIO_ODR = 0x14, GPIO_BSRR = 0x18,
                        GPIO_AFRH = 0x24;
constexpr std::uint32_t TIM1 = 0x40010000, TIM_CCMR1 = 0x18, TIM_CCER = 0x20, TIM_BDTR = 0x44;
constexpr std::uint32_t RTC = 0x40002800, RTC_TR = RTC, RTC_DR = RTC + 0x04, RTC_ISR = RTC + 0x0C,
                        RTC_WPR = RTC + 0x24;

constexpr int kSysTick = soc::ExceptionController::kSysTick;
constexpr int kIrq26 = soc::ExceptionController::irqException(26);
constexpr int kIrq56 = soc::ExceptionController::irqException(56);

// The chip without a processor: registers reached through its bus, time
// moved by the test.
class ChipBench : public testing::Test {
 protected:
  explicit ChipBench(bool lseFault = false) : chip_(clock_, memory_, notes_, lseFault) {
    chip_.analogInputs().setReference(kReferenceVolts);
  }

  void write(std::uint32_t address, std::uint32_t value) { chip_.bus().write(address, 4, value); }
  std::uint32_t read(std::uint32_t address) { return chip_.bus().read(address, 4); }
  void set(std::uint32_t address, std::uint32_t bits) { write(address, read(address) | bits); }
  void at(std::uint64_t us) {
    clock_.skipTo(us * soc::kPsPerUs);
    chip_.advanceTo(clock_.now());
  }
  std::uint64_t nowUs() const { return clock_.nowUs(); }
  bool pending(int exception) const { return chip_.exceptions().pending(exception); }
  void clearPending(int exception) { chip_.exceptions().clearPending(exception); }

  // HCLK 100 MHz from the PLL (HSI / 8 * 100 / 2), APB1 50 MHz, APB2 100 MHz.
  void runAt100MHz() {
    write(FLASH_ACR, 3);
    set(RCC_APB1ENR, 1U << 28);
    write(PWR_CR, 3U << 14);
    write(RCC_PLLCFGR, 8U | (100U << 6) | (4U << 24));
    set(RCC_CR, 1U << 24);
    write(RCC_CFGR, (4U << 10) | 2U);
    ASSERT_EQ((read(RCC_CFGR) >> 2) & 3U, 2U);  // SWS: the PLL
    ASSERT_EQ(clock_.cpuHz(), 100'000'000U);
  }

  soc::PortPins& pins(char port) { return *chip_.pins(port); }
  // The volts on an ADC input that convert to `reading`.
  void setReading(unsigned channel, std::uint16_t reading) {
    chip_.analogInputs().setVolts(channel, soc::AnalogInputs::voltsOf(reading, kReferenceVolts));
  }

  static constexpr double kReferenceVolts = 3.3;
  SramPort memory_;
  soc::VirtualClock clock_{16'000'000};
  soc::Diagnostics notes_;
  soc::Stm32f411 chip_;
};

}  // namespace soc_test
