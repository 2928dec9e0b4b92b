// ADC1: a scan of its sequence into the DMA buffer.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, AdcConvertsTheSequenceOneChannelAfterTheOtherIntoTheDmaBuffer) {
  runAt100MHz();
  setReading(0, 1234);
  setReading(1, 3210);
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
  setReading(0, 100);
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

}  // namespace
}  // namespace soc_test
