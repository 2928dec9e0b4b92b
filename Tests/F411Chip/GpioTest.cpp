// The pin map after the board's set-up: every pin's mode, pull, speed,
// output type and alternate function, the output levels, the user button's
// falling-edge line, and the pins the set-up must leave alone.
#include <gtest/gtest.h>

#include <string>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

enum Moder : uint32_t { In = 0, Out = 1, Af = 2, Analog = 3 };
enum Pupdr : uint32_t { NoPull = 0, Up = 1, Down = 2 };
constexpr int kAny = -1;  // not relevant to the pin's mode

struct PinSetUp {
  const char* name;
  GPIO_TypeDef* port;
  uint32_t pin;
  Moder mode;
  Pupdr pull;
  int speed;      // OSPEEDR code
  int openDrain;  // OTYPER bit
  int alternate;  // AFR code
};

GPIO_TypeDef* const A = GPIOA;
GPIO_TypeDef* const B = GPIOB;
GPIO_TypeDef* const C = GPIOC;

// The board's pin map. The debug pins PA13 (pull-up) and PA14 (pull-down)
// keep their reset function.
const PinSetUp kPinMap[] = {
    {"RES1", A, 0, Analog, NoPull, kAny, kAny, kAny},
    {"RES2", A, 1, Analog, NoPull, kAny, kAny, kAny},
    {"USART_TX", A, 2, Af, NoPull, 3, 0, 7},
    {"USART_RX", A, 3, Af, NoPull, 3, 0, 7},
    {"GREEN1", A, 5, Out, NoPull, 0, 0, kAny},
    {"GREEN2", A, 6, Out, NoPull, 0, 0, kAny},
    {"YELLOW1", A, 7, Out, NoPull, 0, 0, kAny},
    {"BUZZER", A, 8, Af, NoPull, 0, 0, 1},
    {"RED2", A, 9, Out, NoPull, 0, 0, kAny},
    {"COL0", A, 10, In, NoPull, kAny, kAny, kAny},
    {"IC1_EN", A, 11, Out, NoPull, 0, 0, kAny},
    {"IC1_C", A, 12, Out, NoPull, 0, 0, kAny},
    {"TMS", A, 13, Af, Up, 3, 0, 0},
    {"TCK", A, 14, Af, Down, 0, 0, 0},
    {"IC3_C", B, 1, Out, NoPull, 0, 0, kAny},
    {"IC3_B", B, 2, Out, NoPull, 0, 0, kAny},
    {"COL1", B, 3, In, NoPull, kAny, kAny, kAny},
    {"COL3", B, 4, In, NoPull, kAny, kAny, kAny},
    {"COL2", B, 5, In, NoPull, kAny, kAny, kAny},
    {"YELLOW2", B, 6, Out, NoPull, 0, 0, kAny},
    {"I2C1_SCL", B, 8, Af, Up, 3, 1, 4},
    {"I2C1_SDA", B, 9, Af, Up, 3, 1, 4},
    {"BUT0", B, 10, In, Up, kAny, kAny, kAny},
    {"IC3_A", B, 12, Out, NoPull, 0, 0, kAny},
    {"IC2_CLK", B, 13, Out, NoPull, 0, 0, kAny},
    {"IC2_UPDATE", B, 14, Out, NoPull, 0, 0, kAny},
    {"IC2_DATA", B, 15, Out, NoPull, 0, 0, kAny},
    {"BUT2", C, 0, In, Up, kAny, kAny, kAny},
    {"BUT1", C, 1, In, Up, kAny, kAny, kAny},
    {"BUT3", C, 3, In, Up, kAny, kAny, kAny},
    {"IC3_EN", C, 4, Out, NoPull, 0, 0, kAny},
    {"IC1_B", C, 5, Out, NoPull, 0, 0, kAny},
    {"IC1_A", C, 6, Out, NoPull, 0, 0, kAny},
    {"RED1", C, 7, Out, NoPull, 0, 0, kAny},
    {"B1", C, 13, In, NoPull, kAny, kAny, kAny},
};

uint32_t field(uint32_t reg, uint32_t pin, uint32_t width) {
  return (reg >> (pin * width)) & ((1U << width) - 1U);
}

class GpioTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
    // Outputs high before the set-up, to see it drive them low.
    for (GPIO_TypeDef* port : {A, B, C}) port->ODR = 0xFFFFU;
  }
};

TEST_F(GpioTest, EveryPinOfTheMapIsSetUpAsTheBoardNeeds) {
  ASSERT_EQ(startUp(), HAL_OK);

  uint32_t used[3] = {};
  for (const PinSetUp& p : kPinMap) {
    SCOPED_TRACE(p.name);
    GPIO_TypeDef* const port = p.port;
    EXPECT_EQ(field(port->MODER, p.pin, 2), p.mode);
    EXPECT_EQ(field(port->PUPDR, p.pin, 2), p.pull);
    if (p.speed != kAny) {
      EXPECT_EQ(field(port->OSPEEDR, p.pin, 2), static_cast<uint32_t>(p.speed));
    }
    if (p.openDrain != kAny) {
      EXPECT_EQ(field(port->OTYPER, p.pin, 1), static_cast<uint32_t>(p.openDrain));
    }
    if (p.alternate != kAny) {
      EXPECT_EQ(field(port->AFR[p.pin / 8], p.pin % 8, 4), static_cast<uint32_t>(p.alternate));
    }
    used[port == A ? 0 : port == B ? 1 : 2] |= 1U << p.pin;
  }

  // Pins of no function keep their reset state (PA15 its debug function).
  const uint32_t resetModer[3] = {0xA8000000U, 0x00000280U, 0U};
  const GPIO_TypeDef* const ports[3] = {A, B, C};
  for (int i = 0; i < 3; ++i) {
    for (uint32_t pin = 0; pin < 16; ++pin) {
      if ((used[i] & (1U << pin)) != 0U) continue;
      EXPECT_EQ(field(ports[i]->MODER, pin, 2), field(resetModer[i], pin, 2))
          << "port " << i << " pin " << pin;
    }
  }
}

TEST_F(GpioTest, EveryOutputStartsLow) {
  gpioInit();
  settle();
  for (const PinSetUp& p : kPinMap) {
    if (p.mode != Out) continue;
    EXPECT_EQ(field(p.port->ODR, p.pin, 1), 0U) << p.name;
  }
}

// B1 (PC13) is routed to EXTI line 13, falling edge, interrupt unmasked,
// but its line in the interrupt controller (EXTI15_10, IRQ 40) stays off.
TEST_F(GpioTest, UserButtonHasAFallingEdgeLineThatNoInterruptServes) {
  ASSERT_EQ(startUp(), HAL_OK);

  EXPECT_EQ(SYSCFG->EXTICR[3], 0x0020U);  // EXTI13 = port C
  EXPECT_EQ(EXTI->FTSR, 1U << 13);
  EXPECT_EQ(EXTI->RTSR, 0U);
  EXPECT_EQ(EXTI->IMR, 1U << 13);
  EXPECT_EQ(EXTI->EMR, 0U);
  EXPECT_NE(RCC->APB2ENR & (1U << 14), 0U) << "SYSCFG clock";
  EXPECT_EQ(hw().nvicEnabled[1] & (1U << (EXTI15_10_IRQn - 32)), 0U);
}

TEST_F(GpioTest, PinsAreWrittenThroughBsrrAndReadFromIdr) {
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_13 | GPIO_PIN_15, GPIO_PIN_SET);
  EXPECT_EQ(GPIOB->BSRR, 0x0000A000U);
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_13, GPIO_PIN_RESET);
  EXPECT_EQ(GPIOB->BSRR, 0x20000000U);
  EXPECT_EQ(GPIOB->ODR, 0xFFFFU) << "ODR is never written directly";

  GPIOA->IDR = 1U << 10;
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_10), GPIO_PIN_SET);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_11), GPIO_PIN_RESET);
}

}  // namespace
}  // namespace f411test
