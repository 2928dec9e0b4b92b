// Board header: pin names, the screen identities and the sound settings.
#ifndef MAIN_H
#define MAIN_H

#include <stdint.h>

#include "stm32f4xx_hal.h"

#ifdef __cplusplus
extern "C" {
#endif

// Identity of a screen function; stored in one byte. 0xFF in prevScreen
// means that no screen has run yet.
typedef enum : uint8_t { HELLO_SCREEN = 0, CALC_SCREEN = 1, MENU_SCREEN = 2 } Screen;

// The key-click sound settings. Ranges: duration 0..250 ms, tones 0..1000 Hz.
typedef struct {
  uint16_t buttonSoundDuration;
  uint16_t activeButtonSoundFrequency;
  uint16_t inactiveButtonSoundFrequency;
} AppSettings;

extern AppSettings appSettings;
extern uint16_t adcBuufer[2];  // raw readings of RES1, RES2, written by the ADC's DMA

// Peripheral handles, set up at start-up.
extern ADC_HandleTypeDef hadc1;
extern DMA_HandleTypeDef hdma_adc1;
extern TIM_HandleTypeDef htim1;   // buzzer tone
extern TIM_HandleTypeDef htim11;  // service tick
extern UART_HandleTypeDef huart2;
extern I2C_HandleTypeDef hi2c1;
extern RTC_HandleTypeDef hrtc;

void AppSettigns_SetButtonSoundDuration(int16_t duration);
void AppSettigns_SetActiveButtonSoundFrequency(int16_t freq);
void AppSettigns_SetInactiveButtonSoundFrequency(int16_t freq);

void HAL_TIM_MspPostInit(TIM_HandleTypeDef* htim);
void Error_Handler(void);

#define USART_TX_Pin GPIO_PIN_2
#define USART_TX_GPIO_Port GPIOA
#define USART_RX_Pin GPIO_PIN_3
#define USART_RX_GPIO_Port GPIOA
#define GREEN1_Pin GPIO_PIN_5
#define GREEN1_GPIO_Port GPIOA
#define GREEN2_Pin GPIO_PIN_6
#define GREEN2_GPIO_Port GPIOA
#define YELLOW1_Pin GPIO_PIN_7
#define YELLOW1_GPIO_Port GPIOA
#define RED2_Pin GPIO_PIN_9
#define RED2_GPIO_Port GPIOA
#define COL0_Pin GPIO_PIN_10
#define COL0_GPIO_Port GPIOA
#define IC1_EN_Pin GPIO_PIN_11
#define IC1_EN_GPIO_Port GPIOA
#define IC1_C_Pin GPIO_PIN_12
#define IC1_C_GPIO_Port GPIOA
#define TMS_Pin GPIO_PIN_13
#define TMS_GPIO_Port GPIOA
#define TCK_Pin GPIO_PIN_14
#define TCK_GPIO_Port GPIOA
#define IC3_C_Pin GPIO_PIN_1
#define IC3_C_GPIO_Port GPIOB
#define IC3_B_Pin GPIO_PIN_2
#define IC3_B_GPIO_Port GPIOB
#define COL1_Pin GPIO_PIN_3
#define COL1_GPIO_Port GPIOB
#define COL3_Pin GPIO_PIN_4
#define COL3_GPIO_Port GPIOB
#define COL2_Pin GPIO_PIN_5
#define COL2_GPIO_Port GPIOB
#define YELLOW2_Pin GPIO_PIN_6
#define YELLOW2_GPIO_Port GPIOB
#define BUT0_Pin GPIO_PIN_10
#define BUT0_GPIO_Port GPIOB
#define IC3_A_Pin GPIO_PIN_12
#define IC3_A_GPIO_Port GPIOB
#define IC2_CLK_Pin GPIO_PIN_13
#define IC2_CLK_GPIO_Port GPIOB
#define IC2_UPDATE_Pin GPIO_PIN_14
#define IC2_UPDATE_GPIO_Port GPIOB
#define IC2_DATA_Pin GPIO_PIN_15
#define IC2_DATA_GPIO_Port GPIOB
#define BUT2_Pin GPIO_PIN_0
#define BUT2_GPIO_Port GPIOC
#define BUT1_Pin GPIO_PIN_1
#define BUT1_GPIO_Port GPIOC
#define BUT3_Pin GPIO_PIN_3
#define BUT3_GPIO_Port GPIOC
#define IC3_EN_Pin GPIO_PIN_4
#define IC3_EN_GPIO_Port GPIOC
#define IC1_B_Pin GPIO_PIN_5
#define IC1_B_GPIO_Port GPIOC
#define IC1_A_Pin GPIO_PIN_6
#define IC1_A_GPIO_Port GPIOC
#define RED1_Pin GPIO_PIN_7
#define RED1_GPIO_Port GPIOC
#define B1_Pin GPIO_PIN_13
#define B1_GPIO_Port GPIOC

#ifdef __cplusplus
}
#endif

#endif  // MAIN_H
