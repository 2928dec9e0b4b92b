// Power controller: write access to the backup domain (RM0383 5.1.2). The
// regulator's voltage scale is set by the inline call of the API header.
#include "stm32f4xx_hal.h"

#include "f411_pwr.h"

extern "C" {

// The read-back makes sure that the write has reached the peripheral before
// the backup domain is written.
void HAL_PWR_EnableBkUpAccess(void) {
  PWR->CR |= PWR_CR::DBP;
  (void)PWR->CR;
}

}  // extern "C"
