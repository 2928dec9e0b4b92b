// Programs about virtual time: HAL_Delay, the cadence of a timer's update
// interrupt, the order of interrupts due together, PRIMASK, a polling loop,
// and the ADC's scan moved by DMA.
#include "TestFirmware.h"

namespace {

enum Program {
  kDelay,            // toggle PA5, HAL_Delay(delayMs), for ever
  kDelayAfterWake,   // the same, first waking from WFI 250 us into a millisecond
  kServiceTick,      // TIM11 every 1 ms toggles PA6; PA5 set once Start_IT returns
  kOrder,            // SysTick, TIM11 and the ADC's DMA all due at 1 ms
  kOrderByPriority,  // the same with the DMA's line at a higher priority
  kMasked,           // TIM11 started with PRIMASK set, then unmasked
  kPollingLoop,      // PA5 set once HAL_GetTick has counted 10 ms in a busy loop
  kAdcScan,          // ADC ranks channel 0, channel 1 into testValues[0..1]
  kAdcSwappedRanks,  // ADC ranks channel 1, channel 0
};

}  // namespace

extern "C" {

volatile uint32_t delayMs = 5;
TIM_HandleTypeDef htim10;
TIM_HandleTypeDef htim11;
ADC_HandleTypeDef hadc;
DMA_HandleTypeDef hdma;
uint16_t adcBuffer[2];

void TIM1_UP_TIM10_IRQHandler(void) {
  HAL_TIM_IRQHandler(&htim10);
}
void TIM1_TRG_COM_TIM11_IRQHandler(void) {
  HAL_TIM_IRQHandler(&htim11);
}
void DMA2_Stream0_IRQHandler(void) {
  HAL_DMA_IRQHandler(&hdma);
}

void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim == &htim11) {
    testLogEvent('T');
    testToggle(GPIOA, TEST_PIN_B);
  } else if (htim == &htim10) {
    HAL_ADC_Start_DMA(&hadc, reinterpret_cast<uint32_t*>(adcBuffer), 2);
  }
}

void HAL_ADC_ConvCpltCallback(ADC_HandleTypeDef* adc) {
  (void)adc;
  testLogEvent('D');
}

// ADC1 on PA0/PA1 through DMA2 stream 0, channel 0, as the board has it.
void HAL_ADC_MspInit(ADC_HandleTypeDef* adc) {
  __HAL_RCC_ADC1_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_DMA2_CLK_ENABLE();
  GPIO_InitTypeDef pins = {};
  pins.Pin = GPIO_PIN_0 | GPIO_PIN_1;
  pins.Mode = GPIO_MODE_ANALOG;
  HAL_GPIO_Init(GPIOA, &pins);
  hdma.Instance = DMA2_Stream0;
  hdma.Init.Channel = DMA_CHANNEL_0;
  hdma.Init.Direction = DMA_PERIPH_TO_MEMORY;
  hdma.Init.PeriphInc = DMA_PINC_DISABLE;
  hdma.Init.MemInc = DMA_MINC_ENABLE;
  hdma.Init.PeriphDataAlignment = DMA_PDATAALIGN_HALFWORD;
  hdma.Init.MemDataAlignment = DMA_MDATAALIGN_HALFWORD;
  hdma.Init.Mode = DMA_NORMAL;
  hdma.Init.Priority = DMA_PRIORITY_LOW;
  hdma.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
  if (HAL_DMA_Init(&hdma) != HAL_OK) Error_Handler();
  __HAL_LINKDMA(adc, DMA_Handle, hdma);
  HAL_NVIC_SetPriority(DMA2_Stream0_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(DMA2_Stream0_IRQn);
}

}  // extern "C"

namespace {

void setUpAdc(uint32_t firstChannel, uint32_t secondChannel) {
  hadc.Instance = ADC1;
  hadc.Init.ClockPrescaler = ADC_CLOCK_SYNC_PCLK_DIV4;
  hadc.Init.Resolution = ADC_RESOLUTION_12B;
  hadc.Init.ScanConvMode = ENABLE;
  hadc.Init.ContinuousConvMode = DISABLE;
  hadc.Init.DiscontinuousConvMode = DISABLE;
  hadc.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
  hadc.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  hadc.Init.DataAlign = ADC_DATAALIGN_RIGHT;
  hadc.Init.NbrOfConversion = 2;
  hadc.Init.DMAContinuousRequests = DISABLE;
  hadc.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
  if (HAL_ADC_Init(&hadc) != HAL_OK) Error_Handler();
  ADC_ChannelConfTypeDef rank = {};
  rank.Channel = firstChannel;
  rank.Rank = 1;
  rank.SamplingTime = ADC_SAMPLETIME_112CYCLES;
  if (HAL_ADC_ConfigChannel(&hadc, &rank) != HAL_OK) Error_Handler();
  rank.Channel = secondChannel;
  rank.Rank = 2;
  if (HAL_ADC_ConfigChannel(&hadc, &rank) != HAL_OK) Error_Handler();
}

[[noreturn]] void idle() {
  for (;;) HAL_Delay(100);
}

[[noreturn]] void toggleEvery(uint32_t ms) {
  for (;;) {
    testToggle(GPIOA, TEST_PIN_A);
    HAL_Delay(ms);
  }
}

// At 16 MHz a prescaler of 15 counts microseconds.
constexpr uint32_t kMicroseconds = 15;

[[noreturn]] void interruptsDueTogether(bool dmaFirst) {
  testLogSysTick = true;
  setUpAdc(ADC_CHANNEL_0, ADC_CHANNEL_1);
  testTimer(&htim10, TIM10, kMicroseconds, 989);  // starts a scan every 990 us
  testTimer(&htim11, TIM11, kMicroseconds, 999);
  if (dmaFirst) {
    HAL_NVIC_SetPriority(SysTick_IRQn, 1, 0);
    HAL_NVIC_SetPriority(TIM1_TRG_COM_TIM11_IRQn, 1, 0);
  }
  HAL_TIM_Base_Start_IT(&htim10);
  HAL_TIM_Base_Start_IT(&htim11);
  idle();
}

}  // namespace

int main(void) {
  HAL_Init();
  testOutputs(GPIOA, TEST_PIN_A | TEST_PIN_B);
  switch (testProgram) {
    case kDelay:
      toggleEvery(delayMs);
    case kDelayAfterWake:
      testTimer(&htim11, TIM11, kMicroseconds, 249);
      HAL_TIM_Base_Start_IT(&htim11);  // its first update comes at once
      __WFI();                         // the next one, 250 us later
      HAL_TIM_Base_Stop_IT(&htim11);
      toggleEvery(delayMs);
    case kServiceTick:
      testTimer(&htim11, TIM11, kMicroseconds, 999);
      HAL_TIM_Base_Start_IT(&htim11);
      HAL_GPIO_WritePin(GPIOA, TEST_PIN_A, GPIO_PIN_SET);
      idle();
    case kOrder:
      interruptsDueTogether(false);
    case kOrderByPriority:
      interruptsDueTogether(true);
    case kMasked:
      testTimer(&htim11, TIM11, kMicroseconds, 999);
      __disable_irq();
      HAL_TIM_Base_Start_IT(&htim11);
      testLogEvent('M');
      __enable_irq();
      testLogEvent('E');
      __disable_irq();
      HAL_Delay(1);  // SysTick cannot be taken: this never returns
      break;
    case kPollingLoop: {
      const uint32_t start = HAL_GetTick();
      while (HAL_GetTick() - start < 10) {
      }
      HAL_GPIO_WritePin(GPIOA, TEST_PIN_A, GPIO_PIN_SET);
      idle();
    }
    case kAdcScan:
    case kAdcSwappedRanks:
      if (testProgram == kAdcScan) {
        setUpAdc(ADC_CHANNEL_0, ADC_CHANNEL_1);
      } else {
        setUpAdc(ADC_CHANNEL_1, ADC_CHANNEL_0);
      }
      for (;;) {
        testValues[2] = HAL_ADC_Start_DMA(&hadc, reinterpret_cast<uint32_t*>(adcBuffer), 2);
        HAL_Delay(1);
        testValues[0] = adcBuffer[0];
        testValues[1] = adcBuffer[1];
      }
    default:
      break;
  }
  idle();
}
