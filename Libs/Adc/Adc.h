// Selector position filter: turns the raw 12-bit potentiometer readings into
// stable positions (20-reading average, hysteresis around every border).
#ifndef ADC_H
#define ADC_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ADC_AMOUNT 2
#define ADC_LASTVALUESSIZE 20
#define ADC_MAXPOSAMOUNT 4
#define ADC_POS_HYSTERESIS 20

typedef enum : uint8_t { RES1 = 0, RES2 = 1 } AdcCode;

typedef struct {
  const AdcCode code;
  const bool isInverted;    // readings stored as 4095 - v
  const uint8_t posAmount;  // 0, or 2 .. ADC_MAXPOSAMOUNT
  const uint16_t posBorders[ADC_MAXPOSAMOUNT - 1];
  uint8_t currentPos;
  uint16_t avarageAdcValue;
  uint16_t lastValuesArray[ADC_LASTVALUESSIZE];
  uint8_t lastValueIndex;  // the slot the next reading overwrites
} AdcStruct;

extern AdcStruct adcArray[ADC_AMOUNT];

void ADC_update(AdcCode code, uint16_t newValue);
void ADC_updateAvarageValue(AdcStruct* adc, uint16_t newValue);
void ADC_updatePos(AdcStruct* adc);

#ifdef __cplusplus
}
static_assert(sizeof(AdcCode) == 1, "AdcCode is one byte");
static_assert(offsetof(AdcStruct, posBorders) == 4, "AdcStruct layout");
static_assert(offsetof(AdcStruct, currentPos) == 10, "AdcStruct layout");
static_assert(offsetof(AdcStruct, avarageAdcValue) == 12, "AdcStruct layout");
static_assert(offsetof(AdcStruct, lastValuesArray) == 14, "AdcStruct layout");
static_assert(offsetof(AdcStruct, lastValueIndex) == 54, "AdcStruct layout");
static_assert(sizeof(AdcStruct) == 56, "AdcStruct layout");
#endif

#endif  // ADC_H
