// The register models of the emulated chip at their own level: registers
// written and read at their addresses as the firmware would, virtual time
// moved by hand, the board at the pins.
#include <gtest/gtest.h>

#include "Board.h"
#include "MemoryImage.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"

namespace {

using board::Knob;
using board::Net;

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
constexpr std::uint32_t GPIOA = 0x40020000, GPIOB = 0x40020400, GPIO_MODER = 0x00, GPIO_PUPDR = 0x0C,
                        GPIO_IDR = 0x10, GPIO_BSRR = 0x18;
constexpr std::uint32_t RTC = 0x40002800, RTC_TR = RTC, RTC_DR = RTC + 0x04, RTC_ISR = RTC + 0x0C,
                        RTC_WPR = RTC + 0x24;

constexpr int kSysTick = soc::ExceptionController::kSysTick;
constexpr int kIrq26 = soc::ExceptionController::irqException(26);
constexpr int kIrq56 = soc::ExceptionController::irqException(56);

// The chip without a processor: registers reached through its bus, time
// moved by the test.
class ChipBench : public testing::Test {
 protected:
  explicit ChipBench(bool lseFault = false) : chip_(clock_, board_, memory_, notes_, lseFault) {}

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

  board::Board board_;
  emu::MemoryImage memory_;
  soc::VirtualClock clock_{16'000'000};
  soc::Diagnostics notes_;
  soc::Stm32f411 chip_;
};

TEST_F(ChipBench, TimerUpdatesFollowPrescalerReloadAndTimerClock) {
  struct Case {
    bool fast;  // 100 MHz from the PLL, else the 16 MHz HSI
    std::uint32_t prescaler, reload;
    std::uint64_t periodNs;
  };
  const Case cases[] = {{false, 15, 999, 1'000'000},
                        {false, 1599, 9, 1'000'000},
                        {true, 99, 999, 1'000'000},
                        {true, 0, 9999, 100'000},
                        {true, 49, 1000, 500'500}};  // the buzzer's 2 MHz count
  std::uint64_t start = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "PSC " << c.prescaler << ", ARR " << c.reload);
    if (c.fast && clock_.cpuHz() != 100'000'000U) runAt100MHz();
    set(RCC_APB2ENR, 1U << 18);
    write(TIM11 + TIM_CR1, 0);
    write(TIM11 + TIM_PSC, c.prescaler);
    write(TIM11 + TIM_ARR, c.reload);
    write(TIM11 + TIM_EGR, 1);  // UG: loads PSC, raises UIF
    EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U);
    write(TIM11 + TIM_SR, ~1U);
    start += 10'000;
    at(start);
    write(TIM11 + TIM_CR1, 1);
    for (std::uint64_t update = 1; update <= 3; ++update) {
      const std::uint64_t due =
          start + (update * c.periodNs + 999) / 1000;  // the first whole us at or after it
      at(due - 1);
      EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 0U) << "update " << update;
      at(due);
      EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U) << "update " << update;
      write(TIM11 + TIM_SR, ~1U);
    }
    start = nowUs();
  }
}

TEST_F(ChipBench, TimerStartedWithItsUpdateFlagInterruptsAtOnce) {
  set(RCC_APB2ENR, 1U << 18);
  chip_.exceptions().setIrqEnabled(26, true);
  write(TIM11 + TIM_PSC, 15);
  write(TIM11 + TIM_ARR, 999);
  write(TIM11 + TIM_EGR, 1);
  write(TIM11 + TIM_DIER, 1);
  EXPECT_TRUE(pending(kIrq26));  // UIF from the initialisation, now enabled
  clearPending(kIrq26);
  EXPECT_TRUE(pending(kIrq26));  // the request holds while UIF is set
  write(TIM11 + TIM_SR, ~1U);
  clearPending(kIrq26);
  write(TIM11 + TIM_CR1, 1);
  at(999);
  EXPECT_FALSE(pending(kIrq26));
  at(1000);
  EXPECT_TRUE(pending(kIrq26));
}

TEST_F(ChipBench, TimerInOnePulseModeStopsAtItsFirstUpdate) {
  set(RCC_APB2ENR, 1U << 18);
  write(TIM11 + TIM_PSC, 15);  // 1 MHz at the 16 MHz reset clock
  write(TIM11 + TIM_ARR, 999);
  write(TIM11 + TIM_EGR, 1);
  write(TIM11 + TIM_SR, ~1U);
  write(TIM11 + TIM_CR1, (1U << 3) | 1U);  // OPM, CEN
  EXPECT_EQ(read(TIM11 + TIM_CR1), (1U << 3) | 1U) << "TIM11 keeps OPM";
  at(1000);
  EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 1U);
  EXPECT_EQ(read(TIM11 + TIM_CR1), 1U << 3) << "the update cleared CEN";
  write(TIM11 + TIM_SR, ~1U);
  at(3000);
  EXPECT_EQ(read(TIM11 + TIM_SR) & 1U, 0U) << "no second pulse";
}

TEST_F(ChipBench, SysTickKeepsItsReloadAcrossTheClockSwitchUntilReprogrammed) {
  write(STK_LOAD, 16'000 - 1);  // 1 ms at 16 MHz
  write(STK_VAL, 0);
  write(STK_CTRL, 7);
  at(999);
  EXPECT_FALSE(pending(kSysTick));
  at(1000);
  EXPECT_TRUE(pending(kSysTick));
  EXPECT_EQ(read(STK_CTRL) & (1U << 16), 1U << 16);  // COUNTFLAG, cleared by the read
  EXPECT_EQ(read(STK_CTRL) & (1U << 16), 0U);
  clearPending(kSysTick);

  runAt100MHz();  // the same 16,000 cycles now last 160 us
  at(1000 + 159);
  EXPECT_FALSE(pending(kSysTick));
  at(1000 + 160);
  EXPECT_TRUE(pending(kSysTick));
  clearPending(kSysTick);

  write(STK_LOAD, 100'000 - 1);  // reprogrammed as after the switch: 1 ms again
  write(STK_VAL, 0);
  const std::uint64_t armed = nowUs();
  at(armed + 999);
  EXPECT_FALSE(pending(kSysTick));
  at(armed + 1000);
  EXPECT_TRUE(pending(kSysTick));
  EXPECT_LE(read(STK_VAL), 100'000U - 1);
}

TEST_F(ChipBench, AdcConvertsTheSequenceOneChannelAfterTheOtherIntoTheDmaBuffer) {
  runAt100MHz();
  board_.setKnobRaw(0, Knob::RES1, 1234);
  board_.setKnobRaw(0, Knob::RES2, 3210);
  set(RCC_AHB1ENR, 1U << 22);
  set(RCC_APB2ENR, 1U << 8);
  chip_.exceptions().setIrqEnabled(56, true);
  write(ADC_CCR, 1U << 16);                 // ADC clock PCLK2 / 4: 25 MHz
  write(ADC_CR1, 1U << 8);                  // scan
  write(ADC_SMPR2, (5U << 0) | (5U << 3));  // 112 cycles on channels 0 and 1
  write(ADC_SQR1, 1U << 20);                // two conversions
  write(ADC_SQR3, 1U | (0U << 5));          // RES2 (channel 1) first, then RES1
  write(ADC_CR2, 1U | (1U << 10));          // ADON, EOC after each conversion
  constexpr std::uint32_t buffer = 0x20000100;

  auto startTransfer = [&] {
    write(DMA_LIFCR, 0x3DU);
    write(DMA_S0PAR, ADC_DR);
    write(DMA_S0M0AR, buffer);
    write(DMA_S0NDTR, 2);
    // Channel 0, half-words both sides, memory increment, TC interrupt, on.
    write(DMA_S0CR, (1U << 13) | (1U << 11) | (1U << 10) | (1U << 4) | 1U);
  };
  startTransfer();
  write(ADC_CR2, read(ADC_CR2) & ~(1U << 8));
  write(ADC_CR2, read(ADC_CR2) | (1U << 8) | (1U << 30));  // DMA on, SWSTART
  const std::uint64_t start = nowUs();
  // Each conversion takes 112 + 12 cycles at 25 MHz, 4.96 us, and lands on
  // its own: the first with the half transfer, the second with the end.
  at(start + 4);
  EXPECT_EQ(*memory_.read32(buffer), 0xA5A5A5A5U);
  at(start + 5);
  EXPECT_EQ(*memory_.read32(buffer), 0xA5A50000U | 3210U);
  EXPECT_EQ(read(DMA_LISR) & ((1U << 4) | (1U << 5)), 1U << 4);  // HTIF0, not yet TCIF0
  at(start + 9);
  EXPECT_EQ(*memory_.read32(buffer), 0xA5A50000U | 3210U);
  EXPECT_FALSE(pending(kIrq56)) << "the half transfer does not interrupt without HTIE";
  at(start + 10);
  EXPECT_EQ(*memory_.read32(buffer), (1234U << 16) | 3210U);
  EXPECT_EQ(read(DMA_LISR) & (1U << 5), 1U << 5);  // TCIF0
  EXPECT_EQ(read(DMA_S0CR) & 1U, 0U);              // the stream stopped after NDTR items
  EXPECT_TRUE(pending(kIrq56));

  // Without DMA cleared and set again the ADC asks for no more transfers:
  // the second result overruns the first.
  board_.setKnobRaw(0, Knob::RES1, 100);
  startTransfer();
  write(ADC_CR2, read(ADC_CR2) | (1U << 30));
  at(nowUs() + 10);
  EXPECT_EQ(*memory_.read32(buffer), (1234U << 16) | 3210U);
  EXPECT_EQ(read(ADC_SR) & (1U << 5), 1U << 5);  // OVR

  write(ADC_SR, 0);
  write(ADC_CR2, read(ADC_CR2) & ~(1U << 8));
  write(ADC_CR2, read(ADC_CR2) | (1U << 8) | (1U << 30));
  at(nowUs() + 10);
  EXPECT_EQ(*memory_.read32(buffer), (100U << 16) | 3210U);
}

TEST_F(ChipBench, DmaFromAnUnmodelledRegisterNamesTheStream) {
  set(RCC_AHB1ENR, 1U << 22);
  set(RCC_APB2ENR, 1U << 8);
  write(ADC_CR2, 1);
  write(DMA_S0PAR, 0x40000024);  // TIM2's counter, not ADC1's data register
  write(DMA_S0M0AR, 0x20000100);
  write(DMA_S0NDTR, 1);
  write(DMA_S0CR, (1U << 13) | (1U << 11) | 1U);
  write(ADC_CR2, 1U | (1U << 8) | (1U << 30));
  try {
    at(100);
    FAIL() << "no error";
  } catch (const soc::AccessError& error) {
    EXPECT_STREQ(error.what(),
                 "unmodelled register: 2-byte read of 0x40000024 (TIM2 +0x24) by DMA2 stream 0 (S0PAR)");
  }
}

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

TEST_F(ChipBench, ClockSwitchWaitsForItsSourceAndTheBackupDomainForDbp) {
  write(FLASH_ACR, 3);
  set(RCC_APB1ENR, 1U << 28);
  write(PWR_CR, 3U << 14);  // voltage scale 1, for 100 MHz
  write(RCC_PLLCFGR, 8U | (100U << 6) | (4U << 24));
  write(RCC_CFGR, (4U << 10) | 2U);  // the PLL, still off; APB1 at HCLK / 2
  EXPECT_EQ((read(RCC_CFGR) >> 2) & 3U, 0U);
  EXPECT_EQ(clock_.cpuHz(), 16'000'000U);
  set(RCC_CR, 1U << 24);
  EXPECT_EQ(read(RCC_CR) & (1U << 25), 1U << 25);  // PLLRDY
  EXPECT_EQ((read(RCC_CFGR) >> 2) & 3U, 2U);
  EXPECT_EQ(clock_.cpuHz(), 100'000'000U);

  write(RCC_BDCR, 1);  // LSEON, with the backup domain still protected
  EXPECT_EQ(read(RCC_BDCR), 0U);
  ASSERT_EQ(notes_.notes().size(), 1U) << notes_.notes().front();
  EXPECT_EQ(
      notes_.notes()[0].rfind("a write to RCC BDCR was ignored: the backup domain is write-protected", 0),
      0U);
  set(PWR_CR, 1U << 8);  // DBP
  write(RCC_BDCR, 1);
  EXPECT_EQ(read(RCC_BDCR), 3U);  // LSEON, LSERDY
}

class ChipBenchWithoutCrystal : public ChipBench {
 protected:
  ChipBenchWithoutCrystal() : ChipBench(true) {}
};

TEST_F(ChipBenchWithoutCrystal, LseNeverBecomesReady) {
  set(RCC_APB1ENR, 1U << 28);
  set(PWR_CR, 1U << 8);
  write(RCC_BDCR, 1);
  at(10'000'000);
  EXPECT_EQ(read(RCC_BDCR), 1U);
}

TEST_F(ChipBench, AircrIgnoresAWriteWithoutItsKeyAndSaysWhichKeyItWants) {
  constexpr std::uint32_t SCB_AIRCR = 0xE000ED0C;
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050000U);  // VECTKEYSTAT, PRIGROUP 0
  write(SCB_AIRCR, 3U << 8);
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050000U);
  ASSERT_FALSE(notes_.notes().empty());
  EXPECT_NE(notes_.notes().back().find("a write to SCB AIRCR without VECTKEY 0x05FA was ignored"),
            std::string::npos)
      << notes_.notes().back();
  write(SCB_AIRCR, 0x05FA0000U | (3U << 8));
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050300U);
}

TEST_F(ChipBench, RtcCountsItsCalendarAcrossDaysAndTheLeapDay) {
  set(RCC_APB1ENR, 1U << 28);
  set(PWR_CR, 1U << 8);
  write(RCC_BDCR, 1U | (1U << 8) | (1U << 15));  // LSE on, RTC from the LSE, RTC on
  write(RTC_ISR, 1U << 7);                       // INIT without the key: ignored
  EXPECT_EQ(read(RTC_ISR) & (1U << 6), 0U);
  ASSERT_FALSE(notes_.notes().empty());
  EXPECT_NE(notes_.notes().back().find("RTC ISR.INIT was ignored: RTC registers are locked (write 0xCA, 0x53 "
                                       "to RTC WPR first)"),
            std::string::npos)
      << notes_.notes().back();
  write(RTC_WPR, 0xCA);
  write(RTC_WPR, 0x53);
  write(RTC_ISR, 1U << 7);
  // INITF and RSF follow two periods of the 32.768 kHz clock later, 61 us.
  const std::uint64_t init = nowUs();
  EXPECT_EQ(read(RTC_ISR) & (1U << 6), 0U);
  at(init + 62);
  ASSERT_EQ(read(RTC_ISR) & (1U << 6), 1U << 6);  // INITF
  write(RTC_TR, 0x00235950);                      // 23:59:50
  write(RTC_DR, 0x00002228);                      // 2000-02-28, Monday
  write(RTC_ISR, 0);
  const std::uint64_t start = nowUs();
  EXPECT_EQ(read(RTC_ISR) & ((1U << 6) | (1U << 5)), 0U);  // neither INITF nor yet RSF
  at(start + 62);
  EXPECT_EQ(read(RTC_ISR) & (1U << 5), 1U << 5);  // RSF
  at(start + 9'999'999);
  EXPECT_EQ(read(RTC_TR), 0x00235959U);
  at(start + 10'000'000);
  EXPECT_EQ(read(RTC_TR), 0U);
  EXPECT_EQ(read(RTC_DR), 0x00004229U);  // Tuesday, February 29
  at(start + 10'000'000 + 86'400'000'000ULL);
  EXPECT_EQ(read(RTC_DR), 0x00006301U);  // Wednesday, March 1
}

}  // namespace
