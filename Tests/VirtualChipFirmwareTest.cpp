// The calculator's own firmware on the virtual chip: what its set-up leaves
// in the registers, its service tick at the pins, determinism, and the stop
// when the crystal fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VirtualChipTestBoard.h"
#include "stm32f4xx_hal.h"

namespace {

using board::Net;
using testing::HasSubstr;
using vchip_test::ms;
using vchip_test::NetRecorder;
using vchip_test::TimeUs;

class FirmwareTest : public testing::Test {
 protected:
  void SetUp() override {
#if !VCHIP_HAVE_FIRMWARE
    GTEST_SKIP() << "the firmware's sources are not all there yet";
#endif
  }

  static std::unique_ptr<sim::HostTarget> powerOn(const sim::TargetOptions& options = {}) {
    return std::make_unique<sim::HostTarget>(options, sim::HostTarget::defaultFirmwarePath());
  }
};

std::uint32_t field(std::uint32_t reg, int pin, int width) {
  return (reg >> (pin * width)) & ((1U << width) - 1U);
}

struct PinSetUp {
  GPIO_TypeDef* port;
  int pin;
  std::uint32_t mode;  // MODER: 0 input, 1 output, 2 alternate, 3 analog
  std::uint32_t pull;  // PUPDR: 0 none, 1 up, 2 down
  std::uint32_t openDrain;
  std::uint32_t speed;      // OSPEEDR, outputs and alternate functions
  std::uint32_t alternate;  // AFR, alternate functions
  const char* name;
};

constexpr std::uint32_t kIn = 0, kOut = 1, kAf = 2, kAnalog = 3;
constexpr std::uint32_t kNone = 0, kUp = 1;
constexpr std::uint32_t kLow = 0, kVeryHigh = 3;

TEST_F(FirmwareTest, SetsUpEveryPinOfThePinMap) {
  auto target = powerOn();
  target->runUntil(ms(10));
  ASSERT_FALSE(target->halted()) << target->haltReason();
  const PinSetUp pins[] = {
      {GPIOA, 0, kAnalog, kNone, 0, kLow, 0, "RES1"},
      {GPIOA, 1, kAnalog, kNone, 0, kLow, 0, "RES2"},
      {GPIOA, 2, kAf, kNone, 0, kVeryHigh, 7, "USART_TX"},
      {GPIOA, 3, kAf, kNone, 0, kVeryHigh, 7, "USART_RX"},
      {GPIOA, 5, kOut, kNone, 0, kLow, 0, "GREEN1"},
      {GPIOA, 6, kOut, kNone, 0, kLow, 0, "GREEN2"},
      {GPIOA, 7, kOut, kNone, 0, kLow, 0, "YELLOW1"},
      {GPIOA, 8, kAf, kNone, 0, kLow, 1, "buzzer"},
      {GPIOA, 9, kOut, kNone, 0, kLow, 0, "RED2"},
      {GPIOA, 10, kIn, kNone, 0, kLow, 0, "COL0"},
      {GPIOA, 11, kOut, kNone, 0, kLow, 0, "IC1_EN"},
      {GPIOA, 12, kOut, kNone, 0, kLow, 0, "IC1_C"},
      {GPIOA, 13, kAf, kUp, 0, kVeryHigh, 0, "TMS"},
      {GPIOB, 1, kOut, kNone, 0, kLow, 0, "IC3_C"},
      {GPIOB, 2, kOut, kNone, 0, kLow, 0, "IC3_B"},
      {GPIOB, 3, kIn, kNone, 0, kLow, 0, "COL1"},
      {GPIOB, 4, kIn, kNone, 0, kLow, 0, "COL3"},
      {GPIOB, 5, kIn, kNone, 0, kLow, 0, "COL2"},
      {GPIOB, 6, kOut, kNone, 0, kLow, 0, "YELLOW2"},
      {GPIOB, 8, kAf, kUp, 1, kVeryHigh, 4, "I2C SCL"},
      {GPIOB, 9, kAf, kUp, 1, kVeryHigh, 4, "I2C SDA"},
      {GPIOB, 10, kIn, kUp, 0, kLow, 0, "BUT0"},
      {GPIOB, 12, kOut, kNone, 0, kLow, 0, "IC3_A"},
      {GPIOB, 13, kOut, kNone, 0, kLow, 0, "IC2_CLK"},
      {GPIOB, 14, kOut, kNone, 0, kLow, 0, "IC2_UPDATE"},
      {GPIOB, 15, kOut, kNone, 0, kLow, 0, "IC2_DATA"},
      {GPIOC, 0, kIn, kUp, 0, kLow, 0, "BUT2"},
      {GPIOC, 1, kIn, kUp, 0, kLow, 0, "BUT1"},
      {GPIOC, 3, kIn, kUp, 0, kLow, 0, "BUT3"},
      {GPIOC, 4, kOut, kNone, 0, kLow, 0, "IC3_EN"},
      {GPIOC, 5, kOut, kNone, 0, kLow, 0, "IC1_B"},
      {GPIOC, 6, kOut, kNone, 0, kLow, 0, "IC1_A"},
      {GPIOC, 7, kOut, kNone, 0, kLow, 0, "RED1"},
      {GPIOC, 13, kIn, kNone, 0, kLow, 0, "B1"},
  };
  for (const PinSetUp& p : pins) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(field(p.port->MODER, p.pin, 2), p.mode);
    EXPECT_EQ(field(p.port->PUPDR, p.pin, 2), p.pull);
    EXPECT_EQ(field(p.port->OTYPER, p.pin, 1), p.openDrain);
    if (p.mode == kOut || p.mode == kAf) {
      EXPECT_EQ(field(p.port->OSPEEDR, p.pin, 2), p.speed);
    }
    if (p.mode == kAf) {
      EXPECT_EQ(field(p.port->AFR[p.pin / 8], p.pin % 8, 4), p.alternate);
    }
  }
  // B1 interrupts on the falling edge of line 13, from port C.
  EXPECT_EQ(field(SYSCFG->EXTICR[3], 1, 4), 2U);
  EXPECT_NE(EXTI->IMR & (1U << 13), 0U);
  EXPECT_NE(EXTI->FTSR & (1U << 13), 0U);
  EXPECT_EQ(EXTI->RTSR & (1U << 13), 0U);
  // The LEDs and IC1_C stay low.
  for (const Net led :
       {Net::GREEN1, Net::GREEN2, Net::YELLOW1, Net::YELLOW2, Net::RED1, Net::RED2, Net::IC1_C}) {
    EXPECT_EQ(target->board().outputLevel(led), board::Level::Low) << board::netName(led);
  }
}

TEST_F(FirmwareTest, LeavesThePeripheralsSetUpAsTheBoardRunsThem) {
  auto target = powerOn();
  target->runUntil(ms(10));
  ASSERT_FALSE(target->halted()) << target->haltReason();

  // Clocks: PLL 100 MHz from the HSI, APB1 / 2, three wait states, scale 1.
  EXPECT_EQ(RCC->CFGR & 0xFFFCU, 0x1008U);  // SWS PLL, PPRE1 /2, PPRE2 and HPRE /1
  EXPECT_EQ(RCC->PLLCFGR & 0x0F437FFFU, (4U << 24) | (100U << 6) | 8U);
  EXPECT_EQ(FLASH->ACR, 0x703U);
  EXPECT_EQ(PWR->CR & 0xC000U, 0xC000U);
  EXPECT_EQ(RCC->BDCR & 0x8303U, 0x8103U);  // LSE on and ready, clocking the enabled RTC

  // The service tick: 1 MHz count, 1000 counts, only the update interrupt.
  EXPECT_EQ(TIM11->PSC, 99U);
  EXPECT_EQ(TIM11->ARR, 999U);
  EXPECT_EQ(TIM11->DIER, 1U);
  EXPECT_EQ(TIM11->CR1, 0x81U);  // counting, preloaded

  // The buzzer's timer: 2 MHz count, channel 1 toggling at compare 1, not started.
  EXPECT_EQ(TIM1->PSC, 49U);
  EXPECT_EQ(TIM1->ARR, 1000U);
  EXPECT_EQ(TIM1->RCR, 0U);
  EXPECT_EQ(TIM1->CCMR1, 0x30U);
  EXPECT_EQ(TIM1->CCR1, 1U);
  EXPECT_EQ(TIM1->CCER, 0U);
  EXPECT_EQ(TIM1->BDTR, 0x2000U);  // break polarity high, main output off
  EXPECT_EQ(TIM1->CR1, 0x80U);
  EXPECT_EQ(TIM1->DIER, 0U);

  // The ADC: a scan of two, channel 0 then channel 1, 112 cycles each, by DMA.
  EXPECT_EQ((ADC1->SQR1 >> 20) & 0xFU, 1U);
  EXPECT_EQ(ADC1->SQR3 & 0x3FFU, 0U | (1U << 5));
  EXPECT_EQ(ADC1->SMPR2 & 0x3FU, 5U | (5U << 3));
  EXPECT_NE(ADC1->CR1 & 0x100U, 0U);                       // SCAN
  EXPECT_EQ(ADC1_COMMON->CCR & 0x30000U, 0x10000U);        // PCLK2 / 4
  EXPECT_EQ(DMA2_Stream0->CR & 0x0E037FC0U, 0x00002C00U);  // channel 0, 16-bit to 16-bit, memory increment

  // The unused interfaces: 115200 baud at 50 MHz, 400 kHz fast mode.
  EXPECT_EQ(USART2->BRR, 434U);
  EXPECT_EQ(I2C1->CCR, 0x8000U | 42U);
  EXPECT_EQ(I2C1->TRISE, 16U);

  // The calendar starts at 17:15:00 on Monday 1 January of year 0.
  EXPECT_EQ(RTC->PRER, 0x007F00FFU);
  EXPECT_EQ(RTC->TR, 0x171500U);
  EXPECT_EQ(RTC->DR, 0x2101U);
}

TEST_F(FirmwareTest, ServiceTickRefreshesADigitEveryMillisecond) {
  auto target = powerOn();
  NetRecorder recorder;
  target->board().addObserver(&recorder);
  target->runUntil(ms(10));
  target->board().removeObserver(&recorder);
  std::vector<TimeUs> shows;  // IC1_EN rises as each refresh ends
  for (const auto& event : recorder.events) {
    if (event.net == Net::IC1_EN && event.level == board::Level::High) shows.push_back(event.time);
  }
  EXPECT_EQ(shows,
            (std::vector<TimeUs>{0, ms(1), ms(2), ms(3), ms(4), ms(5), ms(6), ms(7), ms(8), ms(9), ms(10)}));
  EXPECT_EQ(target->board().glitchCount(), 0U);
}

TEST_F(FirmwareTest, SameInputsGiveTheSamePinTrace) {
  const auto trace = [] {
    auto target = powerOn();
    NetRecorder recorder;
    target->board().addObserver(&recorder);
    target->board().press(ms(3000), board::Key::S5);
    target->runUntil(ms(3000));
    target->board().release(ms(3100), board::Key::S5);
    target->runUntil(ms(3500));
    target->board().removeObserver(&recorder);
    return recorder.events;
  };
  const auto first = trace();
  EXPECT_GT(first.size(), 1000U);
  EXPECT_EQ(first, trace());
}

TEST_F(FirmwareTest, FailingCrystalStopsTheFirmwareAfterFiveSeconds) {
  sim::TargetOptions options;
  options.lseFault = true;
  auto target = powerOn(options);
  target->runUntil(ms(5000));
  EXPECT_FALSE(target->halted());
  target->runUntil(ms(5100));
  ASSERT_TRUE(target->halted());
  EXPECT_THAT(target->haltReason(), HasSubstr("stopped in Error_Handler"));
  EXPECT_THAT(target->haltReason(), HasSubstr("LSE"));
  EXPECT_THAT(target->haltReason(), HasSubstr("t=5001.000 ms"));
  EXPECT_EQ(target->board().display(target->now()), board::DisplayState{});
  // No pin was set up: the stop comes in the clock set-up, before the pins.
  EXPECT_EQ(target->board().outputLevel(Net::IC1_EN), board::Level::Floating);
}

}  // namespace
