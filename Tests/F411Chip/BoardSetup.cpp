/*
 * Brings the chip's peripherals up through the HAL, working on one shared set of handles and one
 * shared record of callbacks. Each set-up function fills its handle and calls the library, which
 * calls back into the extern "C" hooks at the end for clocks, pins, DMA and interrupt lines. The
 * clock tree has to be set first, since baud rates and bus timings are derived from it, and
 * dmaInit has to precede adc1Init; startUp keeps that order. Between tests resetBoard empties both
 * shared objects, while the registers are left to the fixture.
 */
#include "BoardSetup.h"

#include <gtest/gtest.h>

#include "RegisterFile.h"
#include "main.h"

namespace f411test {

namespace {
// Static storage keeps the address of each handle fixed, so the pointers the library stores in
// handles, and those the recorders collect, can be compared with &board().hadc1 and the like.
Board theBoard;
Calls theCalls;
}  // namespace

// The alternate function counts only in the alternate-function modes, so other callers can pass 0.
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

// The priority is written before the line is enabled, so that no interrupt is taken at an old
// priority. Enabling a line twice does no harm, which the line shared by TIM1 and TIM11 relies on.
void enableLine(IRQn_Type line) {
  HAL_NVIC_SetPriority(line, 0, 0);
  HAL_NVIC_EnableIRQ(line);
  settle();  // the set-enable register takes one line per write
}

Board& board() {
  return theBoard;
}

// Assigns in place, so references from board() and calls() stay valid. Zeroed handles are back in
// their reset state, which makes the next HAL init call run its hook again, and the recorded
// grouping returns to 0xFFFFFFFF, meaning that HAL_MspInit has not run.
void resetBoard() {
  theBoard = Board{};
  theCalls = Calls{};
}

Calls& calls() {
  return theCalls;
}

// If the crystal or the PLL does not become ready, the function returns before the switch, and the
// core goes on running from the 16 MHz HSI.
HAL_StatusTypeDef systemClockConfig() {
  RCC_OscInitTypeDef oscillators = {};
  RCC_ClkInitTypeDef clocks = {};

  // The power controller needs its clock before the voltage scale can be written to its register.
  __HAL_RCC_PWR_CLK_ENABLE();
  __HAL_PWR_VOLTAGESCALING_CONFIG(PWR_REGULATOR_VOLTAGE_SCALE1);

  oscillators.OscillatorType = RCC_OSCILLATORTYPE_HSI | RCC_OSCILLATORTYPE_LSE;
  oscillators.LSEState = RCC_LSE_ON;
  oscillators.HSIState = RCC_HSI_ON;
  oscillators.HSICalibrationValue = RCC_HSICALIBRATION_DEFAULT;
  oscillators.PLL.PLLState = RCC_PLL_ON;
  oscillators.PLL.PLLSource = RCC_PLLSOURCE_HSI;
  // 16 MHz / 8 = 2 MHz into the VCO, times 100 = 200 MHz, divided by 2 = 100 MHz for the system
  // clock.
  oscillators.PLL.PLLM = 8;
  oscillators.PLL.PLLN = 100;
  oscillators.PLL.PLLP = RCC_PLLP_DIV2;
  oscillators.PLL.PLLQ = 4;
  const HAL_StatusTypeDef status = HAL_RCC_OscConfig(&oscillators);
  if (status != HAL_OK) return status;

  clocks.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clocks.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clocks.AHBCLKDivider = RCC_SYSCLK_DIV1;
  // APB1 may run at no more than 50 MHz, hence 100 MHz / 2; APB2 can take the full 100 MHz.
  clocks.APB1CLKDivider = RCC_HCLK_DIV2;
  clocks.APB2CLKDivider = RCC_HCLK_DIV1;
  // The library raises the wait states before it switches to the faster clock; with too few of
  // them, flash reads at 100 MHz would fail.
  return HAL_RCC_ClockConfig(&clocks, FLASH_LATENCY_3);
}

void gpioInit() {
  GPIO_InitTypeDef pins = {};

  __HAL_RCC_GPIOC_CLK_ENABLE();
  __HAL_RCC_GPIOH_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();

  constexpr uint16_t portA = GREEN1_Pin | GREEN2_Pin | YELLOW1_Pin | RED2_Pin | IC1_EN_Pin | IC1_C_Pin;
  constexpr uint16_t portC = IC3_EN_Pin | IC1_B_Pin | IC1_A_Pin | RED1_Pin;
  constexpr uint16_t portB =
      IC3_C_Pin | IC3_B_Pin | YELLOW2_Pin | IC3_A_Pin | IC2_CLK_Pin | IC2_UPDATE_Pin | IC2_DATA_Pin;
  // The output latches are cleared while the pins are not yet outputs, so that the pins start low
  // when the mode changes below.
  HAL_GPIO_WritePin(GPIOA, portA, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOC, portC, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOB, portB, GPIO_PIN_RESET);

  pins.Pin = B1_Pin;
  pins.Mode = GPIO_MODE_IT_FALLING;
  pins.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(B1_GPIO_Port, &pins);

  pins.Pin = BUT2_Pin | BUT1_Pin | BUT3_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(GPIOC, &pins);

  // Mode, pull and speed stay in the structure for all three ports; only the pin mask changes
  // between the calls.
  pins.Mode = GPIO_MODE_OUTPUT_PP;
  pins.Pull = GPIO_NOPULL;
  pins.Speed = GPIO_SPEED_FREQ_LOW;
  pins.Pin = portA;
  HAL_GPIO_Init(GPIOA, &pins);
  pins.Pin = portC;
  HAL_GPIO_Init(GPIOC, &pins);
  pins.Pin = portB;
  HAL_GPIO_Init(GPIOB, &pins);

  pins.Pin = BUT0_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(BUT0_GPIO_Port, &pins);

  pins.Pin = COL0_Pin;
  pins.Mode = GPIO_MODE_INPUT;
  pins.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(COL0_GPIO_Port, &pins);

  // Mode and pull carry over from COL0, so these are floating inputs too.
  pins.Pin = COL1_Pin | COL3_Pin | COL2_Pin;
  HAL_GPIO_Init(GPIOB, &pins);
}

// Has to run before adc1Init: without the DMA2 clock, the stream set-up in HAL_ADC_MspInit would
// not reach the registers.
void dmaInit() {
  __HAL_RCC_DMA2_CLK_ENABLE();
  enableLine(DMA2_Stream0_IRQn);
}

// The divider is worked out from PCLK1 at the time of the call, so the clock must be final: 50 MHz
// / 115200 = 434.03, rounded to 434.
HAL_StatusTypeDef usart2Init() {
  UART_HandleTypeDef& uart = theBoard.huart2;
  uart.Instance = USART2;
  uart.Init.BaudRate = 115200;
  uart.Init.WordLength = UART_WORDLENGTH_8B;
  uart.Init.StopBits = UART_STOPBITS_1;
  uart.Init.Parity = UART_PARITY_NONE;
  uart.Init.Mode = UART_MODE_TX_RX;
  uart.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  uart.Init.OverSampling = UART_OVERSAMPLING_16;
  return HAL_UART_Init(&uart);
}

// The counter runs at 100 MHz / (49 + 1) = 2 MHz and wraps after 1000 + 1 ticks, or 500.5 us.
// Channel 1 toggles once in each period, so a full output wave takes 1001 us. Any failing step is
// reported as HAL_ERROR, and the steps after it are skipped.
HAL_StatusTypeDef tim1Init() {
  TIM_HandleTypeDef& tim = theBoard.htim1;
  TIM_ClockConfigTypeDef clockSource = {};
  TIM_MasterConfigTypeDef master = {};
  TIM_OC_InitTypeDef channel = {};
  TIM_BreakDeadTimeConfigTypeDef breakDeadTime = {};

  tim.Instance = TIM1;
  tim.Init.Prescaler = 49;
  tim.Init.CounterMode = TIM_COUNTERMODE_UP;
  tim.Init.Period = 1000;
  tim.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  tim.Init.RepetitionCounter = 0;
  tim.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  if (HAL_TIM_Base_Init(&tim) != HAL_OK) return HAL_ERROR;

  clockSource.ClockSource = TIM_CLOCKSOURCE_INTERNAL;
  if (HAL_TIM_ConfigClockSource(&tim, &clockSource) != HAL_OK) return HAL_ERROR;
  // The base init has already taken the handle out of its reset state, so no second hook runs
  // here; clock and interrupts come from HAL_TIM_Base_MspInit.
  if (HAL_TIM_OC_Init(&tim) != HAL_OK) return HAL_ERROR;

  master.MasterOutputTrigger = TIM_TRGO_RESET;
  master.MasterSlaveMode = TIM_MASTERSLAVEMODE_DISABLE;
  if (HAL_TIMEx_MasterConfigSynchronization(&tim, &master) != HAL_OK) return HAL_ERROR;

  channel.OCMode = TIM_OCMODE_TOGGLE;
  channel.Pulse = 1;
  channel.OCPolarity = TIM_OCPOLARITY_HIGH;
  channel.OCNPolarity = TIM_OCNPOLARITY_HIGH;
  channel.OCFastMode = TIM_OCFAST_DISABLE;
  channel.OCIdleState = TIM_OCIDLESTATE_RESET;
  channel.OCNIdleState = TIM_OCNIDLESTATE_RESET;
  if (HAL_TIM_OC_ConfigChannel(&tim, &channel, TIM_CHANNEL_1) != HAL_OK) return HAL_ERROR;

  breakDeadTime.OffStateRunMode = TIM_OSSR_DISABLE;
  breakDeadTime.OffStateIDLEMode = TIM_OSSI_DISABLE;
  breakDeadTime.LockLevel = TIM_LOCKLEVEL_OFF;
  breakDeadTime.DeadTime = 0;
  breakDeadTime.BreakState = TIM_BREAK_DISABLE;
  breakDeadTime.BreakPolarity = TIM_BREAKPOLARITY_HIGH;
  breakDeadTime.BreakFilter = 0;
  breakDeadTime.AutomaticOutput = TIM_AUTOMATICOUTPUT_DISABLE;
  if (HAL_TIMEx_ConfigBreakDeadTime(&tim, &breakDeadTime) != HAL_OK) return HAL_ERROR;

  // The library does not call this hook itself. It comes last so that the pin is handed to the
  // timer only once the channel is configured.
  HAL_TIM_MspPostInit(&tim);
  return HAL_OK;
}

// HAL_ADC_Init runs HAL_ADC_MspInit, which also prepares and links the DMA stream. At 100 MHz / 4
// = 25 MHz, a conversion takes 112 + 12 = 124 cycles, so a scan of two lasts about 9.9 us.
HAL_StatusTypeDef adc1Init() {
  ADC_HandleTypeDef& adc = theBoard.hadc1;
  ADC_ChannelConfTypeDef rank = {};

  adc.Instance = ADC1;
  adc.Init.ClockPrescaler = ADC_CLOCK_SYNC_PCLK_DIV4;
  adc.Init.Resolution = ADC_RESOLUTION_12B;
  adc.Init.ScanConvMode = ENABLE;
  adc.Init.ContinuousConvMode = DISABLE;
  adc.Init.DiscontinuousConvMode = DISABLE;
  adc.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
  adc.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  adc.Init.DataAlign = ADC_DATAALIGN_RIGHT;
  adc.Init.NbrOfConversion = 2;
  adc.Init.DMAContinuousRequests = DISABLE;
  adc.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
  if (HAL_ADC_Init(&adc) != HAL_OK) return HAL_ERROR;

  rank.Channel = ADC_CHANNEL_0;
  rank.Rank = 1;
  rank.SamplingTime = ADC_SAMPLETIME_112CYCLES;
  if (HAL_ADC_ConfigChannel(&adc, &rank) != HAL_OK) return HAL_ERROR;

  // The sampling time set for rank 1 stays in the structure and applies to this channel too.
  rank.Channel = ADC_CHANNEL_1;
  rank.Rank = 2;
  return HAL_ADC_ConfigChannel(&adc, &rank);
}

// With this duty cycle SCL is low for twice as long as it is high, three parts in all: 50 MHz / (3
// * 400 kHz) = 41.7. The divider is a whole number, so 400 kHz is not met exactly.
HAL_StatusTypeDef i2c1Init() {
  I2C_HandleTypeDef& i2c = theBoard.hi2c1;
  i2c.Instance = I2C1;
  i2c.Init.ClockSpeed = 400000;
  i2c.Init.DutyCycle = I2C_DUTYCYCLE_2;
  i2c.Init.OwnAddress1 = 0;
  i2c.Init.AddressingMode = I2C_ADDRESSINGMODE_7BIT;
  i2c.Init.DualAddressMode = I2C_DUALADDRESS_DISABLE;
  i2c.Init.OwnAddress2 = 0;
  i2c.Init.GeneralCallMode = I2C_GENERALCALL_DISABLE;
  i2c.Init.NoStretchMode = I2C_NOSTRETCH_DISABLE;
  return HAL_I2C_Init(&i2c);
}

// 100 MHz / (99 + 1) = 1 MHz, and 999 + 1 ticks make a period of 1 ms. The timing mode compares
// without driving an output, so no pin is set up for this timer.
HAL_StatusTypeDef tim11Init() {
  TIM_HandleTypeDef& tim = theBoard.htim11;
  TIM_OC_InitTypeDef channel = {};

  tim.Instance = TIM11;
  tim.Init.Prescaler = 99;
  tim.Init.CounterMode = TIM_COUNTERMODE_UP;
  tim.Init.Period = 999;
  tim.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  tim.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  if (HAL_TIM_Base_Init(&tim) != HAL_OK) return HAL_ERROR;
  if (HAL_TIM_OC_Init(&tim) != HAL_OK) return HAL_ERROR;

  channel.OCMode = TIM_OCMODE_TIMING;
  channel.Pulse = 0;
  channel.OCPolarity = TIM_OCPOLARITY_HIGH;
  channel.OCFastMode = TIM_OCFAST_DISABLE;
  return HAL_TIM_OC_ConfigChannel(&tim, &channel, TIM_CHANNEL_1);
}

// The crystal must already be running, as systemClockConfig leaves it: 32768 Hz / ((127 + 1) *
// (255 + 1)) = 1 Hz for the calendar. The values are plain binary, which the library converts to
// the BCD of the registers.
HAL_StatusTypeDef rtcInit() {
  RTC_HandleTypeDef& rtc = theBoard.hrtc;
  RTC_TimeTypeDef time = {};
  RTC_DateTypeDef date = {};

  rtc.Instance = RTC;
  rtc.Init.HourFormat = RTC_HOURFORMAT_24;
  rtc.Init.AsynchPrediv = 127;
  rtc.Init.SynchPrediv = 255;
  rtc.Init.OutPut = RTC_OUTPUT_DISABLE;
  rtc.Init.OutPutPolarity = RTC_OUTPUT_POLARITY_HIGH;
  rtc.Init.OutPutType = RTC_OUTPUT_TYPE_OPENDRAIN;
  HAL_StatusTypeDef status = HAL_RTC_Init(&rtc);
  if (status != HAL_OK) return status;

  time.Hours = 17;
  time.Minutes = 15;
  time.Seconds = 0;
  time.DayLightSaving = RTC_DAYLIGHTSAVING_NONE;
  time.StoreOperation = RTC_STOREOPERATION_RESET;
  status = HAL_RTC_SetTime(&rtc, &time, RTC_FORMAT_BIN);
  if (status != HAL_OK) return status;

  date.WeekDay = RTC_WEEKDAY_MONDAY;
  date.Month = RTC_MONTH_JANUARY;
  date.Date = 1;
  date.Year = 0;
  return HAL_RTC_SetDate(&rtc, &date, RTC_FORMAT_BIN);
}

HAL_StatusTypeDef startUp() {
  HAL_StatusTypeDef status = HAL_Init();
  if (status == HAL_OK) status = systemClockConfig();
  if (status != HAL_OK) return status;
  gpioInit();
  dmaInit();
  // Runs the steps in list order and stops at the first failure, leaving later peripherals
  // untouched. gpioInit and dmaInit return no status, so they stay outside the list.
  for (HAL_StatusTypeDef (*step)() : {usart2Init, tim1Init, adc1Init, i2c1Init, tim11Init, rtcInit}) {
    status = step();
    if (status != HAL_OK) return status;
  }
  return HAL_OK;
}

}  // namespace f411test

// The firmware's hooks (Core/Src/stm32f4xx_hal_msp.cpp) on the test board,
// and recorders for the library's callbacks.
using f411test::board;
using f411test::calls;
using f411test::enableLine;
using f411test::initPins;

extern "C" {

void HAL_MspInit(void) {
  // Has to be read before the change below, as it records the grouping HAL_Init chose.
  calls().groupingSeenByMspInit = HAL_NVIC_GetPriorityGrouping();
  __HAL_RCC_SYSCFG_CLK_ENABLE();
  __HAL_RCC_PWR_CLK_ENABLE();
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_0);
}

// HAL_ADC_Init calls this while the handle is in its reset state, before it writes the ADC's
// registers, so the ADC clock must be turned on here.
void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc) {
  if (hadc->Instance != ADC1) return;
  DMA_HandleTypeDef& dma = board().hdma_adc1;

  __HAL_RCC_ADC1_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, GPIO_PIN_0 | GPIO_PIN_1, GPIO_MODE_ANALOG, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, 0);

  dma.Instance = DMA2_Stream0;
  dma.Init.Channel = DMA_CHANNEL_0;
  dma.Init.Direction = DMA_PERIPH_TO_MEMORY;
  dma.Init.PeriphInc = DMA_PINC_DISABLE;
  dma.Init.MemInc = DMA_MINC_ENABLE;
  dma.Init.PeriphDataAlignment = DMA_PDATAALIGN_HALFWORD;
  dma.Init.MemDataAlignment = DMA_MDATAALIGN_HALFWORD;
  dma.Init.Mode = DMA_NORMAL;
  dma.Init.Priority = DMA_PRIORITY_LOW;
  dma.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
  // On failure the assertion returns from this hook only: the link below is not made, but
  // HAL_ADC_Init carries on. The test is still marked as failed.
  ASSERT_EQ(HAL_DMA_Init(&dma), HAL_OK);
  __HAL_LINKDMA(hadc, DMA_Handle, dma);
}

void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance == TIM1) {
    __HAL_RCC_TIM1_CLK_ENABLE();
    enableLine(TIM1_BRK_TIM9_IRQn);
    enableLine(TIM1_UP_TIM10_IRQn);
    // TIM11 shares this vector, so both branches enable it, and either timer works without the
    // other being set up.
    enableLine(TIM1_TRG_COM_TIM11_IRQn);
  } else if (htim->Instance == TIM11) {
    __HAL_RCC_TIM11_CLK_ENABLE();
    enableLine(TIM1_TRG_COM_TIM11_IRQn);
  }
}

void HAL_TIM_MspPostInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM1) return;
  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, GPIO_PIN_8, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, GPIO_AF1_TIM1);
}

void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART2) return;
  __HAL_RCC_USART2_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  initPins(GPIOA, USART_TX_Pin | USART_RX_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_VERY_HIGH,
           GPIO_AF7_USART2);
}

// Open drain, because devices on an I2C bus may only pull the lines low; the pull-ups bring them
// back high.
void HAL_I2C_MspInit(I2C_HandleTypeDef* hi2c) {
  if (hi2c->Instance != I2C1) return;
  __HAL_RCC_GPIOB_CLK_ENABLE();
  initPins(GPIOB, GPIO_PIN_8 | GPIO_PIN_9, GPIO_MODE_AF_OD, GPIO_PULLUP, GPIO_SPEED_FREQ_VERY_HIGH,
           GPIO_AF4_I2C1);
  __HAL_RCC_I2C1_CLK_ENABLE();
}

// Selects the clock source before enabling the RTC. If the selection fails, the assertion leaves
// the hook and the RTC stays disabled.
void HAL_RTC_MspInit(RTC_HandleTypeDef* rtc) {
  if (rtc->Instance != RTC) return;
  RCC_PeriphCLKInitTypeDef rtcClock = {};
  rtcClock.PeriphClockSelection = RCC_PERIPHCLK_RTC;
  rtcClock.RTCClockSelection = RCC_RTCCLKSOURCE_LSE;
  ASSERT_EQ(HAL_RCCEx_PeriphCLKConfig(&rtcClock), HAL_OK);
  __HAL_RCC_RTC_ENABLE();
}

// Timers share this callback, so the stored handle tells which one elapsed; the vector keeps order
// and repeats.
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  calls().periodElapsed.push_back(htim);
}

void HAL_ADC_ConvCpltCallback(ADC_HandleTypeDef* hadc) {
  calls().conversionComplete.push_back(hadc);
}

// With two transfers in a scan, the half-way point comes after channel 0's result.
void HAL_ADC_ConvHalfCpltCallback(ADC_HandleTypeDef* hadc) {
  calls().conversionHalfComplete.push_back(hadc);
}

void HAL_ADC_ErrorCallback(ADC_HandleTypeDef* hadc) {
  calls().adcError.push_back(hadc);
}

}  // extern "C"
