// DMA2: transfers from registers the model does not know.
#include "ChipBench.h"

namespace soc_test {
namespace {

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

}  // namespace
}  // namespace soc_test
