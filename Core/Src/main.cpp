// The application core: start-up, the main loop that runs one screen per
// pass, the key-event slot, the 1 ms service tick that drives every
// peripheral service, the sound settings, and the board set-up.
//
// Two flows of control share the system: the main loop (thread mode) and the
// interrupts (SysTick, the TIM11 service tick, the ADC's DMA stream), all at
// one priority, so no interrupt preempts another.
#include "main.h"

#include "Adc.h"
#include "ButtonDispatcher.h"
#include "Buzzer.h"
#include "CalcScreen.h"
#include "HelloScreen.h"
#include "MenuScreen.h"
#include "ZorButtons.h"
#include "ZorDisplay.h"

extern "C" {

void SystemClock_Config(void);
void newButtonEventHandler(ButtonEvent event);

Screen currentScreen = HELLO_SCREEN;
Screen prevScreen = static_cast<Screen>(0xFF);  // no screen has run yet

// The single key-event slot. Word-aligned so that the tick replaces the whole
// record with one store.
alignas(4) ButtonEvent buttonEvent = {static_cast<ButtonCode>(0), static_cast<ButtonState>(0)};

// Handed to the ADC's DMA as a word pointer: keep it word-aligned.
alignas(4) uint16_t adcBuufer[2] = {0, 0};

AppSettings appSettings = {100, 500, 250};

ADC_HandleTypeDef hadc1;
DMA_HandleTypeDef hdma_adc1;
TIM_HandleTypeDef htim1;
TIM_HandleTypeDef htim11;
UART_HandleTypeDef huart2;
I2C_HandleTypeDef hi2c1;
RTC_HandleTypeDef hrtc;

}  // extern "C"

static_assert(sizeof(Screen) == 1, "a screen identity is one byte");
static_assert(sizeof(AppSettings) == 6, "three 16-bit settings, in order");

namespace {

constexpr int16_t kMaxButtonSoundDuration = 250;    // ms
constexpr int16_t kMaxButtonSoundFrequency = 1000;  // Hz
constexpr uint32_t kLoopPause = 5;                  // ms between two screen passes
constexpr uint8_t kTicksPerService = 1;             // the services count time in ticks

void MX_GPIO_Init(void);
void MX_DMA_Init(void);
void MX_USART2_UART_Init(void);
void MX_TIM1_Init(void);
void MX_ADC1_Init(void);
void MX_I2C1_Init(void);
void MX_TIM11_Init(void);
void MX_RTC_Init(void);

// Signed on purpose: an editor may pass "current value minus a step", which
// must end at 0, not wrap to a large number.
uint16_t clampSetting(int16_t value, int16_t upperBound) {
  if (value > upperBound) value = upperBound;
  if (value < 0) value = 0;
  return static_cast<uint16_t>(value);
}

// The tick writes the slot from its interrupt. The loop takes the event out
// with interrupts masked for one copy and one clear, so the screen works on a
// record that no tick can tear or replace under it, and no event is offered
// to two passes. An event that arrives while the screen runs stays in the
// slot for the next pass.
ButtonEvent takeButtonEvent() {
  __disable_irq();
  const ButtonEvent event = buttonEvent;
  resetButtonEvent(&buttonEvent);
  __enable_irq();
  return event;
}

Screen runScreen(Screen screen, ButtonEvent* event) {
  switch (screen) {
    case HELLO_SCREEN:
      return HelloScreen(prevScreen);
    case CALC_SCREEN:
      return CalcScreen(prevScreen, event);
    case MENU_SCREEN:
      return MenuScreen(prevScreen, event);
  }
  return screen;
}

}  // namespace

void AppSettigns_SetButtonSoundDuration(int16_t duration) {
  appSettings.buttonSoundDuration = clampSetting(duration, kMaxButtonSoundDuration);
}

void AppSettigns_SetActiveButtonSoundFrequency(int16_t freq) {
  appSettings.activeButtonSoundFrequency = clampSetting(freq, kMaxButtonSoundFrequency);
}

void AppSettigns_SetInactiveButtonSoundFrequency(int16_t freq) {
  appSettings.inactiveButtonSoundFrequency = clampSetting(freq, kMaxButtonSoundFrequency);
}

int main(void) {
  HAL_Init();
  SystemClock_Config();

  // The DMA controller comes before the ADC: the ADC's set-up initialises its
  // DMA stream, which needs the controller's clock.
  MX_GPIO_Init();
  MX_DMA_Init();
  MX_USART2_UART_Init();
  MX_TIM1_Init();
  MX_ADC1_Init();
  MX_I2C1_Init();
  MX_TIM11_Init();
  MX_RTC_Init();

  // The receiver is in place before the first tick can produce an event.
  BUTTONDISPATCHER_setCallbackFunction(newButtonEventHandler);
  HAL_TIM_Base_Start_IT(&htim11);

  for (;;) {
    ButtonEvent event = takeButtonEvent();
    const Screen screen = currentScreen;
    currentScreen = runScreen(screen, &event);
    prevScreen = screen;
    HAL_Delay(kLoopPause);
  }
}

// The service tick, every 1 ms. TIM11 shares its interrupt line with TIM1's
// trigger and commutation events, so only TIM11's update drives the services.
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM11) return;

  BUZZER_check();
  ZORDISPLAY_updateDisplay();
  ZORBUTTONS_checkButtons(kTicksPerService);
  BUTTONDISPATCHER_updateButtonsState(kTicksPerService);
  // The readings that the conversion started by the previous tick left.
  ADC_update(RES1, adcBuufer[0]);
  ADC_update(RES2, adcBuufer[1]);
  HAL_ADC_Start_DMA(&hadc1, reinterpret_cast<uint32_t*>(adcBuufer), 2);
}

void newButtonEventHandler(ButtonEvent event) {
  buttonEvent = event;
}

// Every caller lies in the start-up, before the service tick runs. With
// interrupts masked nothing can wake the processor; the NOP keeps the loop
// well-defined.
void Error_Handler(void) {
  __disable_irq();
  for (;;) {
    __NOP();
  }
}

// HSI 16 MHz / M 8 * N 100 / P 2 = 100 MHz system clock; APB1 50 MHz (its
// limit), APB2 100 MHz; three flash wait states at 100 MHz and 3.3 V
// (RM0383 table 6). The LSE crystal feeds the real-time clock.
void SystemClock_Config(void) {
  RCC_OscInitTypeDef oscillators = {};
  RCC_ClkInitTypeDef clocks = {};

  __HAL_RCC_PWR_CLK_ENABLE();
  __HAL_PWR_VOLTAGESCALING_CONFIG(PWR_REGULATOR_VOLTAGE_SCALE1);

  oscillators.OscillatorType = RCC_OSCILLATORTYPE_HSI | RCC_OSCILLATORTYPE_LSE;
  oscillators.LSEState = RCC_LSE_ON;
  oscillators.HSIState = RCC_HSI_ON;
  oscillators.HSICalibrationValue = RCC_HSICALIBRATION_DEFAULT;
  oscillators.PLL.PLLState = RCC_PLL_ON;
  oscillators.PLL.PLLSource = RCC_PLLSOURCE_HSI;
  oscillators.PLL.PLLM = 8;
  oscillators.PLL.PLLN = 100;
  oscillators.PLL.PLLP = RCC_PLLP_DIV2;
  oscillators.PLL.PLLQ = 4;
  if (HAL_RCC_OscConfig(&oscillators) != HAL_OK) Error_Handler();

  clocks.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clocks.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clocks.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clocks.APB1CLKDivider = RCC_HCLK_DIV2;
  clocks.APB2CLKDivider = RCC_HCLK_DIV1;
  if (HAL_RCC_ClockConfig(&clocks, FLASH_LATENCY_3) != HAL_OK) Error_Handler();
}

namespace {

// Every output is driven low before it becomes an output, so the display
// and key decoders start disabled and the shift-register lines idle low.
void MX_GPIO_Init(void) {
  GPIO_InitTypeDef pins = {};

  __HAL_RCC_GPIOC_CLK_ENABLE();
  __HAL_RCC_GPIOH_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();

  constexpr uint16_t kPortAOutputs =
      GREEN1_Pin | GREEN2_Pin | YELLOW1_Pin | RED2_Pin | IC1_EN_Pin | IC1_C_Pin;
  constexpr uint16_t kPortCOutputs = IC3_EN_Pin | IC1_B_Pin | IC1_A_Pin | RED1_Pin;
  constexpr uint16_t kPortBOutputs =
      IC3_C_Pin | IC3_B_Pin | YELLOW2_Pin | IC3_A_Pin | IC2_CLK_Pin | IC2_UPDATE_Pin | IC2_DATA_Pin;
  HAL_GPIO_WritePin(GPIOA, kPortAOutputs, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOC, kPortCOutputs, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOB, kPortBOutputs, GPIO_PIN_RESET);

  pins.Pin = B1_Pin;
  pins.Mode = GPIO_MODE_IT_FALLING;
  pins.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(B1_GPIO_Port, &pins);

  pins.Pin = BUT2_Pin | BUT1_Pin | BUT3_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(GPIOC, &pins);

  pins.Mode = GPIO_MODE_OUTPUT_PP;
  pins.Pull = GPIO_NOPULL;
  pins.Speed = GPIO_SPEED_FREQ_LOW;
  pins.Pin = kPortAOutputs;
  HAL_GPIO_Init(GPIOA, &pins);
  pins.Pin = kPortCOutputs;
  HAL_GPIO_Init(GPIOC, &pins);
  pins.Pin = kPortBOutputs;
  HAL_GPIO_Init(GPIOB, &pins);

  pins.Pin = BUT0_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(BUT0_GPIO_Port, &pins);

  // The columns have pull-up resistors on the board.
  pins.Pin = COL0_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(COL0_GPIO_Port, &pins);

  pins.Pin = COL1_Pin | COL3_Pin | COL2_Pin;
  HAL_GPIO_Init(GPIOB, &pins);
}

void MX_DMA_Init(void) {
  __HAL_RCC_DMA2_CLK_ENABLE();
  HAL_NVIC_SetPriority(DMA2_Stream0_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(DMA2_Stream0_IRQn);
}

// 115200 baud, 8N1; set up for the board, not used by the application.
void MX_USART2_UART_Init(void) {
  huart2.Instance = USART2;
  huart2.Init.BaudRate = 115200;
  huart2.Init.WordLength = UART_WORDLENGTH_8B;
  huart2.Init.StopBits = UART_STOPBITS_1;
  huart2.Init.Parity = UART_PARITY_NONE;
  huart2.Init.Mode = UART_MODE_TX_RX;
  huart2.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  huart2.Init.OverSampling = UART_OVERSAMPLING_16;
  if (HAL_UART_Init(&huart2) != HAL_OK) Error_Handler();
}

// The buzzer's timer: 100 MHz / (49 + 1) = 2 MHz count, channel 1 toggling
// PA8 at every compare match. The period 1000 is only a start value: the
// buzzer writes its own before every tone. The channel is configured here and
// started by the buzzer.
void MX_TIM1_Init(void) {
  TIM_ClockConfigTypeDef clockSource = {};
  TIM_MasterConfigTypeDef master = {};
  TIM_OC_InitTypeDef channel = {};
  TIM_BreakDeadTimeConfigTypeDef breakDeadTime = {};

  htim1.Instance = TIM1;
  htim1.Init.Prescaler = 49;
  htim1.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim1.Init.Period = 1000;
  htim1.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim1.Init.RepetitionCounter = 0;
  htim1.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  if (HAL_TIM_Base_Init(&htim1) != HAL_OK) Error_Handler();

  clockSource.ClockSource = TIM_CLOCKSOURCE_INTERNAL;
  if (HAL_TIM_ConfigClockSource(&htim1, &clockSource) != HAL_OK) Error_Handler();
  if (HAL_TIM_OC_Init(&htim1) != HAL_OK) Error_Handler();

  master.MasterOutputTrigger = TIM_TRGO_RESET;
  master.MasterSlaveMode = TIM_MASTERSLAVEMODE_DISABLE;
  if (HAL_TIMEx_MasterConfigSynchronization(&htim1, &master) != HAL_OK) Error_Handler();

  channel.OCMode = TIM_OCMODE_TOGGLE;
  channel.Pulse = 1;
  channel.OCPolarity = TIM_OCPOLARITY_HIGH;
  channel.OCNPolarity = TIM_OCNPOLARITY_HIGH;
  channel.OCFastMode = TIM_OCFAST_DISABLE;
  channel.OCIdleState = TIM_OCIDLESTATE_RESET;
  channel.OCNIdleState = TIM_OCNIDLESTATE_RESET;
  if (HAL_TIM_OC_ConfigChannel(&htim1, &channel, TIM_CHANNEL_1) != HAL_OK) Error_Handler();

  breakDeadTime.OffStateRunMode = TIM_OSSR_DISABLE;
  breakDeadTime.OffStateIDLEMode = TIM_OSSI_DISABLE;
  breakDeadTime.LockLevel = TIM_LOCKLEVEL_OFF;
  breakDeadTime.DeadTime = 0;
  breakDeadTime.BreakState = TIM_BREAK_DISABLE;
  breakDeadTime.BreakPolarity = TIM_BREAKPOLARITY_HIGH;
  breakDeadTime.BreakFilter = 0;
  breakDeadTime.AutomaticOutput = TIM_AUTOMATICOUTPUT_DISABLE;
  if (HAL_TIMEx_ConfigBreakDeadTime(&htim1, &breakDeadTime) != HAL_OK) Error_Handler();

  HAL_TIM_MspPostInit(&htim1);
}

// One software-started scan of RES1 (channel 0) then RES2 (channel 1) per
// start, both moved into adcBuufer by DMA: 2 x (112 + 12) cycles at
// 100 MHz / 4 = 25 MHz, about 10 us.
void MX_ADC1_Init(void) {
  ADC_ChannelConfTypeDef rank = {};

  hadc1.Instance = ADC1;
  hadc1.Init.ClockPrescaler = ADC_CLOCK_SYNC_PCLK_DIV4;
  hadc1.Init.Resolution = ADC_RESOLUTION_12B;
  hadc1.Init.ScanConvMode = ENABLE;
  hadc1.Init.ContinuousConvMode = DISABLE;
  hadc1.Init.DiscontinuousConvMode = DISABLE;
  hadc1.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
  hadc1.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  hadc1.Init.DataAlign = ADC_DATAALIGN_RIGHT;
  hadc1.Init.NbrOfConversion = 2;
  hadc1.Init.DMAContinuousRequests = DISABLE;
  hadc1.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
  if (HAL_ADC_Init(&hadc1) != HAL_OK) Error_Handler();

  rank.Channel = ADC_CHANNEL_0;
  rank.Rank = 1;
  rank.SamplingTime = ADC_SAMPLETIME_112CYCLES;
  if (HAL_ADC_ConfigChannel(&hadc1, &rank) != HAL_OK) Error_Handler();

  rank.Channel = ADC_CHANNEL_1;
  rank.Rank = 2;
  if (HAL_ADC_ConfigChannel(&hadc1, &rank) != HAL_OK) Error_Handler();
}

// 400 kHz fast mode; set up for the board, not used by the application.
void MX_I2C1_Init(void) {
  hi2c1.Instance = I2C1;
  hi2c1.Init.ClockSpeed = 400000;
  hi2c1.Init.DutyCycle = I2C_DUTYCYCLE_2;
  hi2c1.Init.OwnAddress1 = 0;
  hi2c1.Init.AddressingMode = I2C_ADDRESSINGMODE_7BIT;
  hi2c1.Init.DualAddressMode = I2C_DUALADDRESS_DISABLE;
  hi2c1.Init.OwnAddress2 = 0;
  hi2c1.Init.GeneralCallMode = I2C_GENERALCALL_DISABLE;
  hi2c1.Init.NoStretchMode = I2C_NOSTRETCH_DISABLE;
  if (HAL_I2C_Init(&hi2c1) != HAL_OK) Error_Handler();
}

// The service tick: 100 MHz / (99 + 1) = 1 MHz count, 1000 counts per update,
// one update every 1 ms. Only the update interrupt is used.
void MX_TIM11_Init(void) {
  TIM_OC_InitTypeDef channel = {};

  htim11.Instance = TIM11;
  htim11.Init.Prescaler = 99;
  htim11.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim11.Init.Period = 999;
  htim11.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim11.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  if (HAL_TIM_Base_Init(&htim11) != HAL_OK) Error_Handler();
  if (HAL_TIM_OC_Init(&htim11) != HAL_OK) Error_Handler();

  channel.OCMode = TIM_OCMODE_TIMING;
  channel.Pulse = 0;
  channel.OCPolarity = TIM_OCPOLARITY_HIGH;
  channel.OCFastMode = TIM_OCFAST_DISABLE;
  if (HAL_TIM_OC_ConfigChannel(&htim11, &channel, TIM_CHANNEL_1) != HAL_OK) Error_Handler();
}

// 32768 Hz / (127 + 1) / (255 + 1) = 1 Hz calendar clock, set to 17:15:00 on
// Monday, 1 January of year 0 at every start; set up, never read.
void MX_RTC_Init(void) {
  RTC_TimeTypeDef time = {};
  RTC_DateTypeDef date = {};

  hrtc.Instance = RTC;
  hrtc.Init.HourFormat = RTC_HOURFORMAT_24;
  hrtc.Init.AsynchPrediv = 127;
  hrtc.Init.SynchPrediv = 255;
  hrtc.Init.OutPut = RTC_OUTPUT_DISABLE;
  hrtc.Init.OutPutPolarity = RTC_OUTPUT_POLARITY_HIGH;
  hrtc.Init.OutPutType = RTC_OUTPUT_TYPE_OPENDRAIN;
  if (HAL_RTC_Init(&hrtc) != HAL_OK) Error_Handler();

  time.Hours = 17;
  time.Minutes = 15;
  time.Seconds = 0;
  time.DayLightSaving = RTC_DAYLIGHTSAVING_NONE;
  time.StoreOperation = RTC_STOREOPERATION_RESET;
  if (HAL_RTC_SetTime(&hrtc, &time, RTC_FORMAT_BIN) != HAL_OK) Error_Handler();

  date.WeekDay = RTC_WEEKDAY_MONDAY;
  date.Month = RTC_MONTH_JANUARY;
  date.Date = 1;
  date.Year = 0;
  if (HAL_RTC_SetDate(&hrtc, &date, RTC_FORMAT_BIN) != HAL_OK) Error_Handler();
}

}  // namespace
