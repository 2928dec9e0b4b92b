// The machine: the chip's pins joined to the board's nets. The chip is
// driven at its registers, the board by a person; each hears the other.
#include "BoardWiring.h"

#include "Board.h"
#include "ChipBench.h"
#include "KnobPositions.h"

namespace soc_test {
namespace {

using board::Level;
using board::Net;
using machine::ChipPin;

// The round trip shows that no two nets share a pin, as netAt could give back only one of them. It
// would still pass with two pins swapped, which is why the table below names each pin outright.
TEST(BoardWiringMap, EveryNetReachesOnePin) {
  // The cast needs the Net values to run from 0 to kNetCount - 1 without gaps.
  for (int i = 0; i < board::kNetCount; ++i) {
    const auto net = static_cast<Net>(i);
    EXPECT_EQ(machine::netAt(machine::pinOf(net)), net) << board::netName(net);
  }
  const std::pair<Net, ChipPin> wiring[] = {
      {Net::IC2_DATA, {'B', 15}}, {Net::IC2_CLK, {'B', 13}}, {Net::IC2_UPDATE, {'B', 14}},
      {Net::IC1_A, {'C', 6}},     {Net::IC1_B, {'C', 5}},    {Net::IC1_C, {'A', 12}},
      {Net::IC1_EN, {'A', 11}},   {Net::IC3_A, {'B', 12}},   {Net::IC3_B, {'B', 2}},
      {Net::IC3_C, {'B', 1}},     {Net::IC3_EN, {'C', 4}},   {Net::COL0, {'A', 10}},
      {Net::COL1, {'B', 3}},      {Net::COL2, {'B', 5}},     {Net::COL3, {'B', 4}},
      {Net::BUT0, {'B', 10}},     {Net::BUT1, {'C', 1}},     {Net::BUT2, {'C', 0}},
      {Net::BUT3, {'C', 3}},      {Net::BUZZER, {'A', 8}},   {Net::RES1, {'A', 0}},
      {Net::RES2, {'A', 1}},      {Net::B1, {'C', 13}}};
  for (const auto& [net, pin] : wiring) EXPECT_TRUE(machine::pinOf(net) == pin) << board::netName(net);
  EXPECT_FALSE(machine::netAt({'A', 13}).has_value()) << "debug pin";
  EXPECT_FALSE(machine::netAt({'H', 0}).has_value());
  EXPECT_FALSE(machine::netAt({'D', 2}).has_value());
}

// Members are built in order, so board_ must stay above wiring_, which is constructed from it. The
// chip and clock belong to the base class and exist before both.
class Wired : public ChipBench {
 protected:
  board::Board board_{sim::kKnobsAtPowerUp};
  machine::BoardWiring wiring_{chip_, board_, clock_};
};

TEST_F(Wired, OutputPinsDriveTheirNets) {
  set(RCC_AHB1ENR, 1);
  // MODER has two bits for each pin, so pin 11 starts at bit 22, and 1 there means output. Reading
  // first keeps the modes of the other pins on the port.
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 22));  // PA11: IC1_EN
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), Level::Low);
  // A bit in the lower half of BSRR sets its pin and zeros change nothing, so no read is needed.
  write(GPIOA + GPIO_BSRR, 1U << 11);
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), Level::High);
  // Clearing both bits makes the pin an input, and the net must then float, not keep its last
  // High.
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) & ~(3U << 22));
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), Level::Floating);
}

TEST_F(Wired, AKeyReadsLowThroughIdrAndReleasedThePullUpReadsHigh) {
  set(RCC_AHB1ENR, 2);
  // PB10, BUT0 (key S10), pulled up as the firmware sets it.
  write(GPIOB + GPIO_PUPDR, 1U << 20);
  // IDR has one bit per pin, so a shift by 10 brings PB10 down to bit 0.
  EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, 1U);
  board_.press(nowUs(), board::Key::S10);
  EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, 0U);
  board_.release(nowUs(), board::Key::S10);
  EXPECT_EQ((read(GPIOB + GPIO_IDR) >> 10) & 1U, 1U);
}

TEST_F(Wired, AnOutputAgainstTheBoardIsNotedWithTheNetsName) {
  set(RCC_AHB1ENR, 1);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 20));
  // An ASSERT, because the next line indexes the first note and must not run on an empty list.
  ASSERT_EQ(notes_.notes().size(), 1U);
  EXPECT_NE(notes_.notes()[0].find("PA10 is a push-pull output but the board drives that line (COL0) too"),
            std::string::npos)
      << notes_.notes()[0];
}

TEST_F(Wired, TheKnobsVoltsReachTheAdcInputs) {
  // Inputs 0 and 1 are PA0 and PA1, wired to RES1 and RES2; these readings come from the knob
  // positions given to board_.
  EXPECT_EQ(chip_.analogInputs().reading(0), 3071);
  EXPECT_EQ(chip_.analogInputs().reading(1), 3583);
  sim::setKnobReading(board_, nowUs(), board::Knob::RES2, 1000);
  EXPECT_EQ(chip_.analogInputs().reading(1), 1000);
  EXPECT_DOUBLE_EQ(chip_.analogInputs().volts(1), board_.knobVolts(board::Knob::RES2));
}

// In toggle mode the pin flips once per counter period, so a full wave takes two periods. At 2 MHz
// with ARR 1000 a period is 1001 ticks, giving 2,000,000 / 1001 / 2, about 999 Hz.
TEST_F(Wired, TheBuzzerHearsPa8ToggledByTim1Channel1) {
  runAt100MHz();
  set(RCC_AHB1ENR, 1);
  set(RCC_APB2ENR, 1);
  write(GPIOA + GPIO_AFRH, 1);                                       // PA8: AF1
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (2U << 16));  // alternate function
  // The prescaler divides by its value plus one: 100 MHz / 50.
  write(TIM1 + TIM_PSC, 49);                                         // 2 MHz
  write(TIM1 + TIM_ARR, 1000);
  write(TIM1 + TIM_CCMR1, 0x30);  // toggle
  // Bit 15 is the main output enable; without it TIM1 drives none of its channel pins, even with
  // the channel enabled in CCER.
  write(TIM1 + TIM_BDTR, 1U << 15);
  write(TIM1 + TIM_CCER, 1);
  EXPECT_EQ(board_.toneHz(), 0.0) << "the counter still stands";
  at(1000);
  write(TIM1 + TIM_CR1, 1);
  EXPECT_DOUBLE_EQ(board_.toneHz(), 1'000'000.0 / 1001);
  at(2000);
  // The new period must be heard while the counter runs: 1,000,000 / 501 is about 1996 Hz.
  write(TIM1 + TIM_ARR, 500);
  EXPECT_DOUBLE_EQ(board_.toneHz(), 1'000'000.0 / 501);
  at(3000);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) & ~(3U << 16));  // PA8 an input: the pin lets go
  EXPECT_EQ(board_.toneHz(), 0.0);
  EXPECT_EQ(board_.outputLevel(Net::BUZZER), Level::Floating);
  const std::vector<board::Beep>& beeps = board_.beeps();
  // The change of pitch at 2000 starts a second beep, and letting go of the pin at 3000 ends it.
  ASSERT_EQ(beeps.size(), 2U);
  EXPECT_EQ(beeps[0].startUs, 1000U);
  EXPECT_EQ(beeps[1].startUs, 2000U);
  EXPECT_EQ(beeps[1].endUs, 3000U);
}

TEST_F(Wired, APowerCutLetsGoOfEveryNet) {
  set(RCC_AHB1ENR, 1);
  write(GPIOA + GPIO_MODER, read(GPIOA + GPIO_MODER) | (1U << 22));
  // The chip's registers are left alone, so PA11 is still set up as an output. The write to BSRR
  // that follows therefore shows that the wiring no longer passes levels on.
  wiring_.releaseAll();
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), Level::Floating);
  write(GPIOA + GPIO_BSRR, 1U << 11);
  EXPECT_EQ(board_.outputLevel(Net::IC1_EN), Level::Floating) << "a chip without power drives nothing";
}

}  // namespace
}  // namespace soc_test
