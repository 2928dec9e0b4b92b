// USART2 (115200 baud 8N1) and I2C1 (400 kHz fast mode), set up for the
// board and never used, at PCLK1 = 50 MHz.
#include <gtest/gtest.h>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

// The clocks are configured before each test because the baud rate and I2C timing values are
// computed from PCLK1. All expected numbers below assume 50 MHz, so a change to the clock tree
// changes them too.
class SerialPortsTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(systemClockConfig(), HAL_OK);
  }
};

TEST_F(SerialPortsTest, Usart2Runs115200Baud8N1) {
  ASSERT_EQ(usart2Init(), HAL_OK);
  // USARTDIV = 50 MHz / (16 x 115200) = 27.13 -> mantissa 27, fraction 2/16:
  // 115207 baud, 0.006 % off.
  EXPECT_EQ(USART2->BRR, 0x01B2U);
  // 0x200C is UE (bit 13) plus TE (bit 3) and RE (bit 2).
  EXPECT_EQ(USART2->CR1, 0x200CU) << "UE, TE, RE; 8 bits, no parity, 16x oversampling";
  EXPECT_EQ(USART2->CR2, 0U) << "1 stop bit";
  EXPECT_EQ(USART2->CR3, 0U) << "no flow control";
  EXPECT_NE(RCC->APB1ENR & (1U << 17), 0U);
}

TEST_F(SerialPortsTest, BaudRateRegisterRoundsToTheNearestStep) {
  struct Case {
    uint32_t baud, oversampling, brr;
  };
  // With 16x oversampling BRR is simply the divider in sixteenths: 50 MHz / 9600 = 5208 = 0x1458.
  // With 8x the fraction has only three bits, so 434 eighths split into mantissa 54 (0x36) and
  // fraction 2, giving 0x362.
  for (const Case& c : {Case{9600, UART_OVERSAMPLING_16, 0x1458U},   // 5208.3 sixteenths
                        Case{115200, UART_OVERSAMPLING_8, 0x0362U},  // 434.0 eighths: 54 + 2/8
                        Case{1000000, UART_OVERSAMPLING_16, 0x0032U}}) {
    UART_HandleTypeDef uart = {};
    uart.Instance = USART2;
    uart.Init = {c.baud,          UART_WORDLENGTH_8B,  UART_STOPBITS_1, UART_PARITY_NONE,
                 UART_MODE_TX_RX, UART_HWCONTROL_NONE, c.oversampling};
    ASSERT_EQ(HAL_UART_Init(&uart), HAL_OK) << c.baud;
    EXPECT_EQ(USART2->BRR, c.brr) << c.baud;
  }
  // 10 Mbaud would need 50 MHz / 10 MHz = 5 sixteenths, a divider below 1, which the baud rate
  // generator cannot produce.
  UART_HandleTypeDef tooFast = {};
  tooFast.Instance = USART2;
  tooFast.Init = {10000000,        UART_WORDLENGTH_8B,  UART_STOPBITS_1,     UART_PARITY_NONE,
                  UART_MODE_TX_RX, UART_HWCONTROL_NONE, UART_OVERSAMPLING_16};
  EXPECT_EQ(HAL_UART_Init(&tooFast), HAL_ERROR);
}

// Fast mode with T(low) = 2 T(high): CCR = 50 MHz / (3 x 400 kHz) = 41.7,
// rounded up to 42 so that SCL stays at or below 400 kHz (396.8 kHz).
TEST_F(SerialPortsTest, I2c1RunsFastModeAtNoMoreThan400kHz) {
  ASSERT_EQ(i2c1Init(), HAL_OK);
  EXPECT_EQ(I2C1->CR2 & 0x3FU, 50U) << "FREQ: PCLK1 in MHz";
  EXPECT_EQ(I2C1->CCR, 0x802AU) << "F/S, DUTY 0, CCR 42";
  EXPECT_EQ(I2C1->TRISE, 16U) << "300 ns at 50 MHz, plus one";
  EXPECT_EQ(I2C1->OAR1, 0x4000U) << "7-bit address 0, bit 14 kept at 1";
  EXPECT_EQ(I2C1->OAR2, 0U);
  EXPECT_EQ(I2C1->CR1, 0x0001U) << "PE; general call off, clock stretching on";
  // The integer check shows why the divider is rounded up: 42 gives 50 MHz / 126 = 396825 Hz,
  // while 41 would give 406504 Hz and break the limit.
  EXPECT_LE(50000000U / (3U * (I2C1->CCR & 0xFFFU)), 400000U);
}

TEST_F(SerialPortsTest, I2cStandardModeTiming) {
  // Fields not set here stay zero from the initialiser; only the speed and the addressing mode are
  // chosen.
  I2C_HandleTypeDef i2c = {};
  i2c.Instance = I2C1;
  i2c.Init.ClockSpeed = 100000;
  i2c.Init.AddressingMode = I2C_ADDRESSINGMODE_7BIT;
  ASSERT_EQ(HAL_I2C_Init(&i2c), HAL_OK);
  // Standard mode splits the period evenly: 50 MHz / (2 x 100 kHz) = 250 clocks for each half, or
  // 5 us high and 5 us low.
  EXPECT_EQ(I2C1->CCR, 250U) << "T(high) = T(low) = 250 x 20 ns";
  EXPECT_EQ(I2C1->TRISE, 51U) << "1000 ns at 50 MHz, plus one";
}

}  // namespace
}  // namespace f411test
