// System start-up interface: the core clock variable and the reset-time
// initialisation that the reset handler calls before main.
#ifndef SYSTEM_STM32F4XX_H
#define SYSTEM_STM32F4XX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t SystemCoreClock;  // HCLK in Hz, kept current by the RCC set-up calls
extern const uint8_t AHBPrescTable[16];
extern const uint8_t APBPrescTable[8];

void SystemInit(void);
void SystemCoreClockUpdate(void);

#ifdef __cplusplus
}
#endif

#endif  // SYSTEM_STM32F4XX_H
