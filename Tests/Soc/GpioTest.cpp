// GPIO: outputs that drive the pins, inputs that read what the outside
// drives with their pull, and a timer channel carried on an alternate
// function.
#include "ChipBench.h"

namespace soc_test {
namespace {

constexpr std::uint16_t bit(unsigned pin) {
  return static_cast<std::uint16_t>(1U << pin);
}

TEST_F(ChipBench, GpioOutputsDriveTheirPins) {
  set(RCC_AHB1ENR, 1);  // port A
  std::vector<std::uint16_t> heard;
  pins('A').onChipChange([&](std::uint16_t changed) { heard.push_back(changed); });
  // PA11: an output set and cleared through BSRR; set wins a tie.
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 22));
  EXPECT_EQ(pins('A').drive(11), soc::PinDrive::PushPull);
  EXPECT_EQ(pins('A').chipHigh() & bit(11), 0);
  write(GPIOA + GPIO_BSRR, (1U << 11) | (1U << 27));
  EXPECT_EQ(pins('A').chipHigh() & bit(11), bit(11));
  write(GPIOA + GPIO_BSRR, 1U << 11);  // no change: the pins hear nothing
  write(GPIOA + GPIO_BSRR, 1U << 27);
  EXPECT_EQ(pins('A').chipHigh() & bit(11), 0);
  const std::vector<std::uint16_t> expected = {bit(11), bit(11), bit(11)};
  EXPECT_EQ(heard, expected);
  // Open drain drives low only: high lets the pin go.
  write(GPIOA + GPIO_OTYPER, 1U << 11);
  EXPECT_EQ(pins('A').drive(11), soc::PinDrive::OpenDrain);
  write(GPIOA + GPIO_BSRR, 1U << 11);
  EXPECT_EQ(pins('A').drive(11), soc::PinDrive::None);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) & ~(3U << 22));
  EXPECT_EQ(pins('A').chipDriven() & bit(11), 0) << "an input drives nothing";
}

TEST_F(ChipBench, GpioInputsReadWhatTheOutsideDrivesElseThePull) {
  set(RCC_AHB1ENR, 2);  // port B
  // PB10: what the outside drives wins over the pull; nothing driven, the
  // pull decides (no pull reads high).
  enum class Outside { None, Low, High };
  struct Case {
    std::uint32_t pull;  // PUPDR code: 0 none, 1 up, 2 down
    Outside outside;
    std::uint32_t bit;
  };
  const Case cases[] = {{0, Outside::None, 1}, {1, Outside::None, 1}, {2, Outside::None, 0},
                        {1, Outside::Low, 0},  {0, Outside::Low, 0},  {2, Outside::High, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pull " << c.pull << ", outside " << static_cast<int>(c.outside));
    write(GPIOB + GPIO_PUPDR, c.pull << 20);
    EXPECT_EQ(pins('B').pull(10), c.pull == 1   ? soc::PinPull::Up
                                  : c.pull == 2 ? soc::PinPull::Down
                                                : soc::PinPull::None);
    if (c.outside == Outside::None) {
      pins('B').releaseFromOutside(bit(10));
    } else {
      pins('B').driveFromOutside(bit(10), c.outside == Outside::High ? bit(10) : 0);
    }
    EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, c.bit);
  }
  // An output reads its own level; an analog pin reads 0.
  pins('B').driveFromOutside(bit(10), 0);
  write(GPIOB + GPIO_MODER, 1U << 20);
  write(GPIOB + GPIO_ODR, 1U << 10);
  EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, 1U);
  write(GPIOB + GPIO_MODER, 3U << 20);
  EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, 0U);
}

TEST_F(ChipBench, GpioOutputAgainstTheOutsideIsNotedOnce) {
  set(RCC_AHB1ENR, 1);
  pins('A').describeOutside([](unsigned pin) { return "the tester drives line " + std::to_string(pin); });
  pins('A').driveFromOutside(bit(10), 0);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 20));
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) & ~(3U << 20));
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 20));
  ASSERT_EQ(notes_.notes().size(), 1U);
  EXPECT_NE(notes_.notes()[0].find("PA10 is a push-pull output but the tester drives line 10 too"),
            std::string::npos)
      << notes_.notes()[0];
}

// TIM1 counting at 2 MHz (100 MHz / 50), ARR 1000: channel 1 in toggle
// mode toggles every 1001 counts.
class Tim1Channel1 : public ChipBench {
 protected:
  struct Setup {
    bool alternate = true;  // PA8 in alternate function mode
    unsigned function = 1;  // AF1: TIM1_CH1
    bool toggle = true;     // OC1M = toggle
    bool cc1e = true;
    bool moe = true;
    bool cen = true;
  };

  void configure(const Setup& s) {
    set(RCC_AHB1ENR, 1);
    set(RCC_APB2ENR, 1);  // TIM1
    write(GPIOA + GPIO_AFRH, s.function);
    write(GPIOA + GPIO_MODER, (read(GPIOA + GPIO_MODER) & ~(3U << 16)) | ((s.alternate ? 2U : 0U) << 16));
    write(TIM1 + TIM_PSC, 49);
    write(TIM1 + TIM_ARR, 1000);
    write(TIM1 + TIM_CCMR1, s.toggle ? 0x30 : 0x60);  // toggle, or PWM mode 1
    write(TIM1 + TIM_CCER, s.cc1e ? 1 : 0);
    write(TIM1 + TIM_BDTR, s.moe ? 1U << 15 : 0);
    write(TIM1 + TIM_CR1, s.cen ? 1 : 0);
  }
};

TEST_F(Tim1Channel1, TogglesPa8OnlyThroughAf1WithTheChannelAndMainOutputOn) {
  runAt100MHz();
  struct Case {
    const char* what;
    Setup setup;
    bool waves;
  };
  Case cases[] = {{"all on", {}, true},          {"PA8 an input", {}, false}, {"AF2 selected", {}, false},
                  {"PWM mode", {}, false},       {"CC1E off", {}, false},     {"MOE off", {}, false},
                  {"counter stopped", {}, false}};
  cases[1].setup.alternate = false;
  cases[2].setup.function = 2;
  cases[3].setup.toggle = false;
  cases[4].setup.cc1e = false;
  cases[5].setup.moe = false;
  cases[6].setup.cen = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.setup);
    EXPECT_EQ((pins('A').waves() & bit(8)) != 0, c.waves);
    EXPECT_EQ((pins('A').chipDriven() & bit(8)) != 0, c.waves) << "PA8 floats unless the channel drives it";
    if (c.waves) {
      EXPECT_DOUBLE_EQ(pins('A').wave(8).togglesPerSecond(), 2'000'000.0 / 1001);
    }
    write(TIM1 + TIM_CR1, 0);
    EXPECT_EQ(pins('A').waves() & bit(8), 0) << "stopping the counter stops the wave";
  }
}

TEST_F(Tim1Channel1, TheWaveFollowsArrAndTheTimerClockAndIdrReadsItsLevel) {
  runAt100MHz();
  std::vector<double> rates;
  pins('A').onChipChange([&](std::uint16_t changed) {
    if ((changed & bit(8)) != 0) rates.push_back(pins('A').wave(8).togglesPerSecond());
  });
  configure({});
  const soc::PinWave wave = pins('A').wave(8);
  EXPECT_EQ(wave.since, clock_.now());
  EXPECT_TRUE(wave.levelAtSince) << "a start rises";
  // One toggle every 1001 counts at 2 MHz: 500.5 us.
  const std::uint64_t start = nowUs();
  EXPECT_EQ((read(GPIOA + GPIO_IDR) >> 8) & 1U, 1U);
  at(start + 500);
  EXPECT_EQ((read(GPIOA + GPIO_IDR) >> 8) & 1U, 1U);
  at(start + 501);
  EXPECT_EQ((read(GPIOA + GPIO_IDR) >> 8) & 1U, 0U);
  at(start + 1002);
  EXPECT_EQ((read(GPIOA + GPIO_IDR) >> 8) & 1U, 1U);
  write(TIM1 + TIM_ARR, 1000);  // the same period: the same wave
  write(TIM1 + TIM_ARR, 500);
  EXPECT_EQ(pins('A').wave(8).since, clock_.now()) << "a new ARR counts at once";
  write(RCC_CFGR, read(RCC_CFGR) | (4U << 13));  // APB2 / 2: its timers at 100 MHz still
  write(RCC_CFGR, read(RCC_CFGR) | (5U << 13));  // APB2 / 4: its timers at 50 MHz
  write(TIM1 + TIM_CCER, 0);
  const std::vector<double> expected = {2'000'000.0 / 1001, 2'000'000.0 / 501, 1'000'000.0 / 501, 0.0};
  EXPECT_EQ(rates, expected);
}

}  // namespace
}  // namespace soc_test
