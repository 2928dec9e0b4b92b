// GPIO: outputs that drive the board, inputs that read it with their pull.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, GpioOutputsDriveTheBoardAndInputsResolveThePull) {
  set(RCC_AHB1ENR, 3);  // ports A and B
  // PA11, IC1_EN: an output set and cleared through BSRR; set wins a tie.
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 22));
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), board::Level::Low);
  write(GPIOA + GPIO_BSRR, (1U << 11) | (1U << 27));
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), board::Level::High);
  write(GPIOA + GPIO_BSRR, 1U << 27);
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), board::Level::Low);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) & ~(3U << 22));
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), board::Level::Floating);

  // PB10, BUT0 (key S10): low while pressed, otherwise the pull decides.
  struct Case {
    std::uint32_t pull;  // PUPDR code: 0 none, 1 up, 2 down
    bool pressed;
    std::uint32_t bit;
  };
  const Case cases[] = {{0, false, 1}, {1, false, 1}, {2, false, 0}, {1, true, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pull " << c.pull << (c.pressed ? ", pressed" : ", released"));
    write(GPIOB + GPIO_PUPDR, c.pull << 20);
    if (c.pressed) board_.press(nowUs(), board::Key::S10);
    chip_.inputsChanged();
    EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, c.bit);
    board_.release(nowUs(), board::Key::S10);
    chip_.inputsChanged();
  }
}

}  // namespace
}  // namespace soc_test
