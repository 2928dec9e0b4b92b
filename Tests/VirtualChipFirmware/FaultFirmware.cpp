// Programs that stop the processor, or that a firmware fault stops: the
// Error_Handler loop, misused pins, missing handlers, waits that can never
// end, set-up calls with a bad argument, and the crystal that never starts.
#include "TestFirmware.h"

namespace {

enum Program {
  kErrorHandler,         // TIM11 toggles PA5 every 1 ms; Error_Handler after 3 ms
  kWriteInput,           // a write to PA5 set up as an input
  kReadOutput,           // a read of PA5 set up as an output
  kWriteClockOff,        // a write to port B with its clock off
  kInitClockOff,         // HAL_GPIO_Init on port C with its clock off
  kMissingHandler,       // TIM9's interrupt, for which there is no handler
  kDelayInHandler,       // HAL_Delay inside the TIM11 interrupt
  kStorm,                // a TIM11 handler that never clears the update flag
  kMainReturns,          // main returns
  kDelayWithoutSysTick,  // HAL_Delay before HAL_Init
  kStartCrystal,         // HAL_RCC_OscConfig with the LSE: status and time taken
  kBadTimerPrescaler,    // set-up calls with one bad argument each ...
  kBadPllM,
  kBadBaudRate,
  kBadAdcConversions,
  kBadRtcHours,
  kNullTimerHandle,
  kBadGpioPull,
};

}  // namespace

extern "C" {

TIM_HandleTypeDef htim9;
TIM_HandleTypeDef htim11;

void TIM1_TRG_COM_TIM11_IRQHandler(void) {
  if (testProgram != kStorm) HAL_TIM_IRQHandler(&htim11);
}

void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim != &htim11) return;
  testToggle(GPIOA, TEST_PIN_A);
  if (testProgram == kDelayInHandler) HAL_Delay(1);
}

}  // extern "C"

namespace {

[[noreturn]] void idle() {
  for (;;) HAL_Delay(100);
}

// The way the firmware handles a refused set-up call.
void check(HAL_StatusTypeDef status) {
  testValues[2] = status;
  if (status != HAL_OK) Error_Handler();
}

void pinMode(uint16_t pin, uint32_t mode, uint32_t pull) {
  GPIO_InitTypeDef init = {};
  init.Pin = pin;
  init.Mode = mode;
  init.Pull = pull;
  HAL_GPIO_Init(GPIOA, &init);
}

void badArgument(int program) {
  switch (program) {
    case kBadTimerPrescaler: {
      __HAL_RCC_TIM11_CLK_ENABLE();
      htim11.Instance = TIM11;
      htim11.Init.Prescaler = 0x10000;
      htim11.Init.Period = 999;
      check(HAL_TIM_Base_Init(&htim11));
      break;
    }
    case kBadPllM: {
      RCC_OscInitTypeDef oscillators = {};
      oscillators.OscillatorType = RCC_OSCILLATORTYPE_HSI;
      oscillators.HSIState = RCC_HSI_ON;
      oscillators.HSICalibrationValue = RCC_HSICALIBRATION_DEFAULT;
      oscillators.PLL.PLLState = RCC_PLL_ON;
      oscillators.PLL.PLLSource = RCC_PLLSOURCE_HSI;
      oscillators.PLL.PLLM = 1;
      oscillators.PLL.PLLN = 100;
      oscillators.PLL.PLLP = RCC_PLLP_DIV2;
      oscillators.PLL.PLLQ = 4;
      check(HAL_RCC_OscConfig(&oscillators));
      break;
    }
    case kBadBaudRate: {
      static UART_HandleTypeDef uart;
      uart.Instance = USART2;
      uart.Init.BaudRate = 0;
      uart.Init.Mode = UART_MODE_TX_RX;
      check(HAL_UART_Init(&uart));
      break;
    }
    case kBadAdcConversions: {
      static ADC_HandleTypeDef adc;
      adc.Instance = ADC1;
      adc.Init.ScanConvMode = ENABLE;
      adc.Init.ContinuousConvMode = DISABLE;
      adc.Init.DiscontinuousConvMode = DISABLE;
      adc.Init.DMAContinuousRequests = DISABLE;
      adc.Init.ExternalTrigConv = ADC_SOFTWARE_START;
      adc.Init.NbrOfConversion = 0;
      check(HAL_ADC_Init(&adc));
      break;
    }
    case kBadRtcHours: {
      static RTC_HandleTypeDef rtc;
      rtc.Instance = RTC;
      RTC_TimeTypeDef time = {};
      time.Hours = 24;
      check(HAL_RTC_SetTime(&rtc, &time, RTC_FORMAT_BIN));
      break;
    }
    case kNullTimerHandle:
      check(HAL_TIM_Base_Init(nullptr));
      break;
    case kBadGpioPull:
      __HAL_RCC_GPIOA_CLK_ENABLE();
      pinMode(TEST_PIN_A, GPIO_MODE_INPUT, 7);
      break;
    default:
      break;
  }
}

}  // namespace

int main(void) {
  const int program = testProgram;
  if (program == kDelayWithoutSysTick) HAL_Delay(1);
  HAL_Init();
  switch (program) {
    case kErrorHandler:
    case kDelayInHandler:
    case kStorm:
      testOutputs(GPIOA, TEST_PIN_A);
      testTimer(&htim11, TIM11, 15, 999);
      HAL_TIM_Base_Start_IT(&htim11);
      HAL_Delay(3);
      Error_Handler();
      break;
    case kWriteInput:
      __HAL_RCC_GPIOA_CLK_ENABLE();
      pinMode(TEST_PIN_A, GPIO_MODE_INPUT, GPIO_PULLUP);
      HAL_GPIO_WritePin(GPIOA, TEST_PIN_A, GPIO_PIN_SET);
      break;
    case kReadOutput:
      testOutputs(GPIOA, TEST_PIN_A);
      (void)HAL_GPIO_ReadPin(GPIOA, TEST_PIN_A);
      break;
    case kWriteClockOff:
      HAL_GPIO_WritePin(GPIOB, GPIO_PIN_6, GPIO_PIN_SET);
      break;
    case kInitClockOff: {
      GPIO_InitTypeDef init = {};
      init.Pin = GPIO_PIN_7;
      init.Mode = GPIO_MODE_OUTPUT_PP;
      HAL_GPIO_Init(GPIOC, &init);
      break;
    }
    case kMissingHandler:
      testTimer(&htim9, TIM9, 15, 999);
      HAL_TIM_Base_Start_IT(&htim9);
      break;
    case kMainReturns:
      return 0;
    case kStartCrystal: {
      testOutputs(GPIOA, TEST_PIN_A);
      RCC_OscInitTypeDef crystal = {};
      crystal.OscillatorType = RCC_OSCILLATORTYPE_LSE;
      crystal.LSEState = RCC_LSE_ON;
      testValues[0] = HAL_GetTick();
      testValues[2] = HAL_RCC_OscConfig(&crystal);
      testValues[1] = HAL_GetTick();
      HAL_GPIO_WritePin(GPIOA, TEST_PIN_A, GPIO_PIN_SET);
      break;
    }
    default:
      badArgument(program);
      break;
  }
  idle();
}
