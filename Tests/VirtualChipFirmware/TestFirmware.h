// Shared parts of the small firmwares that exercise the virtual chip. Each
// runs the program that the test picks in `testProgram` before the first
// run, and leaves what it saw in globals the test reads.
#pragma once

#include <stdint.h>

#include "stm32f4xx_hal.h"

extern "C" {

extern volatile int testProgram;
extern volatile char testLog[256];  // one letter per event, in order
extern volatile int testLogLength;
extern volatile uint32_t testValues[8];
extern volatile bool testLogSysTick;  // SysTick_Handler logs 'S' too

void Error_Handler(void);
void SysTick_Handler(void);

}  // extern "C"

void testLogEvent(char event);
// Port clock on, the pins driven low as push-pull outputs.
void testOutputs(GPIO_TypeDef* port, uint16_t pins);
void testToggle(GPIO_TypeDef* port, uint16_t pin);
// HSI 16 MHz -> PLL 100 MHz, APB1 50 MHz, APB2 100 MHz, as the board runs.
void testClock100MHz(void);
// A timer counting `period` + 1 steps of (`prescaler` + 1) timer cycles,
// its update interrupt line enabled at priority 0.
void testTimer(TIM_HandleTypeDef* htim, TIM_TypeDef* instance, uint32_t prescaler, uint32_t period);

// The LEDs serve as test signals.
#define TEST_PIN_A GPIO_PIN_5  // PA5, GREEN1
#define TEST_PIN_B GPIO_PIN_6  // PA6, GREEN2
