// The potentiometer readings: ADC1 scanning channels 0 and 1 with 112-cycle
// samples, DMA2 stream 0 moving the two results, and the stream's interrupt
// ending the transfer with the ADC's completion callback.
#include <gtest/gtest.h>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

// DMA2_LISR / DMA2_LIFCR bits of stream 0 (RM0383 9.5.1, 9.5.3).
constexpr uint32_t kTcif0 = 1U << 5;
constexpr uint32_t kHtif0 = 1U << 4;
constexpr uint32_t kTeif0 = 1U << 3;
constexpr uint32_t kStreamEn = 1U << 0;

// Holds one scan, channel 0 first. The stream moves half-words, so the element type must stay 16
// bits wide, although the library call wants a uint32_t pointer.
uint16_t readings[2];

// A host pointer can be wider than the stream's 32-bit address register, so only the low half of
// the address can be compared with M0AR.
uint32_t low32(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

class AdcDmaTest : public ChipTest {
 protected:
  // The order matters: resetBoard clears the call record before HAL_Init's hook writes to it, and
  // dmaInit turns on the DMA2 clock before adc1Init, whose hook programs stream 0.
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
    ASSERT_EQ(HAL_Init(), HAL_OK);
    ASSERT_EQ(systemClockConfig(), HAL_OK);
    dmaInit();
    ASSERT_EQ(adc1Init(), HAL_OK);
  }

  // The length counts half-word transfers, one for each channel, not bytes. The status is passed
  // on so that a test can also expect a refusal.
  static HAL_StatusTypeDef start() {
    return HAL_ADC_Start_DMA(&board().hadc1, reinterpret_cast<uint32_t*>(readings), 2);
  }

  // The stream's end as the hardware makes it: EN cleared, flags raised,
  // then its interrupt.
  static void streamRaises(uint32_t flags) {
    // A half transfer leaves the stream running, so EN drops only for a completed or failed
    // transfer.
    if ((flags & (kTcif0 | kTeif0)) != 0U) DMA2_Stream0->CR &= ~kStreamEn;
    // Plain assignment, not OR: the handler sees exactly these flags and none from an earlier
    // call.
    DMA2->LISR = flags;
    HAL_DMA_IRQHandler(&board().hdma_adc1);
  }
};

TEST_F(AdcDmaTest, SetUpScansChannelZeroThenOneAtAQuarterOfPclk2) {
  EXPECT_EQ(ADC1_COMMON->CCR, 0x00010000U) << "ADCPRE: PCLK2 / 4 = 25 MHz";
  EXPECT_EQ(ADC1->CR1, 0x00000100U) << "SCAN, 12-bit, no discontinuous mode";
  EXPECT_EQ(ADC1->CR2, 0x00000400U) << "EOCS, right-aligned, software start, single scan, DDS clear, ADC off";
  // The field holds the number of conversions minus one, from bit 20 up: 2 - 1 = 1 gives
  // 0x00100000.
  EXPECT_EQ(ADC1->SQR1, 0x00100000U) << "L = 1: two conversions";
  // Five bits for each rank: 0 + (1 << 5) = 0x20.
  EXPECT_EQ(ADC1->SQR3, 0x00000020U) << "SQ1 = 0, SQ2 = 1";
  // Three bits for each channel, and 112 cycles has code 5: 5 + (5 << 3) = 45 = 0x2D.
  EXPECT_EQ(ADC1->SMPR2, 0x0000002DU) << "SMP0 = SMP1 = 112 cycles";
  EXPECT_EQ(ADC1->SMPR1, 0U);

  // DMA2 stream 0, channel 0: peripheral to memory, half-words, memory
  // incremented, normal mode, low priority, direct mode.
  EXPECT_EQ(DMA2_Stream0->CR, 0x00002C00U);
  EXPECT_EQ(DMA2_Stream0->FCR & 0x4U, 0U);
  // Both directions of the link are needed: the ADC start finds its stream through DMA_Handle, and
  // the stream's callbacks find the ADC through Parent.
  EXPECT_EQ(board().hadc1.DMA_Handle, &board().hdma_adc1);
  EXPECT_EQ(board().hdma_adc1.Parent, &board().hadc1);
}

TEST_F(AdcDmaTest, StartSwitchesTheAdcOnAndMovesOneScanByDma) {
  ASSERT_EQ(start(), HAL_OK);

  EXPECT_EQ(ADC1->CR2 & 0x1U, 1U) << "ADON at the first start";
  EXPECT_EQ(ADC1->CR2 & (1U << 8), 1U << 8) << "DMA requests on";
  EXPECT_EQ(ADC1->CR2 & (1U << 9), 0U) << "DDS clear: requests stop after the last transfer";
  EXPECT_EQ(ADC1->CR2 & (1U << 30), 1U << 30) << "SWSTART";
  EXPECT_EQ(DMA2_Stream0->NDTR, 2U);
  EXPECT_EQ(DMA2_Stream0->PAR, 0x4001204CU) << "ADC1_DR";
  EXPECT_EQ(DMA2_Stream0->M0AR, low32(readings));
  EXPECT_EQ(DMA2_Stream0->CR, 0x00002C00U | 0x1EU | kStreamEn) << "TC, HT, TE, DME interrupts; enabled";
  // Stream 0 has five flags, at bits 0, 2, 3, 4 and 5: 1 + 4 + 8 + 16 + 32 = 0x3D. Bit 1 is
  // reserved.
  EXPECT_EQ(DMA2->LIFCR, 0x3DU) << "old flags of stream 0 cleared";
}

TEST_F(AdcDmaTest, TransferCompleteEndsTheScanAndAllowsTheNextStart) {
  ASSERT_EQ(start(), HAL_OK);
  EXPECT_EQ(start(), HAL_BUSY) << "the stream has not finished";

  streamRaises(kHtif0);
  EXPECT_EQ(calls().conversionHalfComplete.size(), 1U);
  streamRaises(kTcif0);
  ASSERT_EQ(calls().conversionComplete.size(), 1U);
  EXPECT_EQ(calls().conversionComplete[0], &board().hadc1);
  EXPECT_EQ(DMA2->LIFCR, kTcif0);
  EXPECT_EQ(DMA2_Stream0->CR & 0x1EU, 0U) << "stream interrupts off until the next start";
  EXPECT_EQ(board().hdma_adc1.State, HAL_DMA_STATE_READY);
  EXPECT_NE(board().hadc1.State & HAL_ADC_STATE_READY, 0U);

  EXPECT_EQ(start(), HAL_OK);
  EXPECT_EQ(DMA2_Stream0->NDTR, 2U);
}

TEST_F(AdcDmaTest, LockedHandleStartsNothing) {
  board().hadc1.Lock = HAL_LOCKED;
  EXPECT_EQ(start(), HAL_BUSY);
  // These are the values SetUp leaves, so the refused start has written neither the ADC nor the
  // stream.
  EXPECT_EQ(ADC1->CR2, 0x00000400U);
  EXPECT_EQ(DMA2_Stream0->CR, 0x00002C00U);
  EXPECT_EQ(DMA2_Stream0->NDTR, 0U);
}

TEST_F(AdcDmaTest, TransferErrorStopsTheStreamAndReportsIt) {
  ASSERT_EQ(start(), HAL_OK);
  // The flag is set by hand because streamRaises would clear EN itself, and the check below could
  // then not show that the handler stops the stream.
  DMA2->LISR = kTeif0;
  HAL_DMA_IRQHandler(&board().hdma_adc1);

  EXPECT_EQ(DMA2_Stream0->CR & (0x1EU | kStreamEn), 0U);
  ASSERT_EQ(calls().adcError.size(), 1U);
  EXPECT_NE(board().hadc1.ErrorCode & HAL_ADC_ERROR_DMA, 0U);
  EXPECT_TRUE(calls().conversionComplete.empty());
  EXPECT_EQ(board().hdma_adc1.State, HAL_DMA_STATE_READY);
}

}  // namespace
}  // namespace f411test
