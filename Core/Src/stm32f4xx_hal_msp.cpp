// Peripheral hooks: the chip library calls them from its initialisations to
// switch on clocks, hand pins to their peripherals, set up the ADC's DMA
// stream and enable interrupt lines. Each acts only for its own instance.
#include "main.h"

namespace {

void initPins(GPIO_TypeDef* port, uint32_t pins, uint32_t mode, uint32_t pull, uint32_t speed,
              uint32_t alternate) {
  GPIO_InitTypeDef init = {};
  init.Pin = pins;
  init.Mode = mode;
  init.Pull = pull;
  init.Speed = speed;
  init.Alternate = alternate;
  HAL_GPIO_Init(port, &init);
}

void enableLine(IRQn_Type line) {
  HAL_NVIC_SetPriority(line, 0, 0);
  HAL_NVIC_EnableIRQ(line);
}

}  // namespace

// Grouping 0: no preemption bits, so no interrupt ever preempts another.
void HAL_MspInit(void) {
  __HAL_RCC_SYSCFG_CLK_ENABLE();
  __HAL_RCC_PWR_CLK_ENABLE();
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_0);
}

// PA0 (RES1) and PA1 (RES2) as analog inputs; DMA2 stream 0, channel 0
// carries the two half-word results into memory, stopping after the last
// (RM0383 table 28: ADC1 is DMA2 stream 0 channel 0). The ADC's own interrupt
// line stays off: the readings are polled by the service tick.
void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc) {
  if (hadc->Instance != ADC1) return;

  __HAL_RCC_ADC1_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, GPIO_PIN_0 | GPIO_PIN_1, GPIO_MODE_ANALOG, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, 0);

  hdma_adc1.Instance = DMA2_Stream0;
  hdma_adc1.Init.Channel = DMA_CHANNEL_0;
  hdma_adc1.Init.Direction = DMA_PERIPH_TO_MEMORY;
  hdma_adc1.Init.PeriphInc = DMA_PINC_DISABLE;
  hdma_adc1.Init.MemInc = DMA_MINC_ENABLE;
  hdma_adc1.Init.PeriphDataAlignment = DMA_PDATAALIGN_HALFWORD;
  hdma_adc1.Init.MemDataAlignment = DMA_MDATAALIGN_HALFWORD;
  hdma_adc1.Init.Mode = DMA_NORMAL;
  hdma_adc1.Init.Priority = DMA_PRIORITY_LOW;
  hdma_adc1.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
  if (HAL_DMA_Init(&hdma_adc1) != HAL_OK) Error_Handler();

  __HAL_LINKDMA(hadc, DMA_Handle, hdma_adc1);
}

// TIM1's three interrupt lines are enabled although TIM1 raises no
// interrupt; line 26 is shared with TIM11, the service tick.
void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance == TIM1) {
    __HAL_RCC_TIM1_CLK_ENABLE();
    enableLine(TIM1_BRK_TIM9_IRQn);
    enableLine(TIM1_UP_TIM10_IRQn);
    enableLine(TIM1_TRG_COM_TIM11_IRQn);
  } else if (htim->Instance == TIM11) {
    __HAL_RCC_TIM11_CLK_ENABLE();
    enableLine(TIM1_TRG_COM_TIM11_IRQn);
  }
}

// PA8 to TIM1 channel 1, the buzzer (alternate function 1).
void HAL_TIM_MspPostInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM1) return;

  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, GPIO_PIN_8, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, GPIO_AF1_TIM1);
}

// PA2 (TX), PA3 (RX); no interrupt, no DMA.
void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART2) return;

  __HAL_RCC_USART2_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, USART_TX_Pin | USART_RX_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_VERY_HIGH,
           GPIO_AF7_USART2);
}

// PB8 (SCL), PB9 (SDA), open drain with pull-ups; the I2C1 clock follows
// the pins.
void HAL_I2C_MspInit(I2C_HandleTypeDef* hi2c) {
  if (hi2c->Instance != I2C1) return;

  __HAL_RCC_GPIOB_CLK_ENABLE();
  initPins(GPIOB, GPIO_PIN_8 | GPIO_PIN_9, GPIO_MODE_AF_OD, GPIO_PULLUP, GPIO_SPEED_FREQ_VERY_HIGH,
           GPIO_AF4_I2C1);
  __HAL_RCC_I2C1_CLK_ENABLE();
}

// The calendar runs from the 32.768 kHz crystal.
void HAL_RTC_MspInit(RTC_HandleTypeDef* rtc) {
  if (rtc->Instance != RTC) return;

  RCC_PeriphCLKInitTypeDef rtcClock = {};
  rtcClock.PeriphClockSelection = RCC_PERIPHCLK_RTC;
  rtcClock.RTCClockSelection = RCC_RTCCLKSOURCE_LSE;
  if (HAL_RCCEx_PeriphCLKConfig(&rtcClock) != HAL_OK) Error_Handler();
  __HAL_RCC_RTC_ENABLE();
}
