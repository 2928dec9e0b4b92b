// Selector position filter. Each potentiometer reading is inverted where the
// knob is wired backwards, averaged over the last ADC_LASTVALUESSIZE
// readings, and the average moves the position at most one step per reading,
// across a border only when it clears the border by more than
// ADC_POS_HYSTERESIS counts, so a knob resting near a border holds still.
#include "Adc.h"

namespace {

constexpr uint16_t kFullScale = 4095;  // 12-bit conversion

}  // namespace

// Both knobs are inverted: position 0 lies at the high-voltage end.
AdcStruct adcArray[ADC_AMOUNT] = {
    {RES1, true, 2, {2048, 0, 0}, 0, 0, {}, 0},
    {RES2, true, 4, {1024, 2048, 3072}, 0, 0, {}, 0},
};

namespace {

// The sum of each adcArray entry's window, kept beside the record so that a
// reading costs one subtraction and one addition instead of a pass over the
// window. It is trusted only while it agrees with the record's average: a
// window set from outside (a test fixture, a debugger) is summed afresh.
uint32_t windowSums[ADC_AMOUNT] = {};

uint32_t sumOfWindow(const AdcStruct* adc) {
  uint32_t sum = 0;
  for (uint16_t value : adc->lastValuesArray) sum += value;
  return sum;
}

uint32_t* windowSumOf(const AdcStruct* adc) {
  const auto at = reinterpret_cast<uintptr_t>(adc);
  const auto first = reinterpret_cast<uintptr_t>(&adcArray[0]);
  if (at < first || at >= first + sizeof adcArray) return nullptr;
  return &windowSums[(at - first) / sizeof(AdcStruct)];
}

}  // namespace

// Entry i normally holds code i; any other order is still searched.
void ADC_update(AdcCode code, uint16_t newValue) {
  if (code < ADC_AMOUNT && adcArray[code].code == code) {
    ADC_updateAvarageValue(&adcArray[code], newValue);
    ADC_updatePos(&adcArray[code]);
    return;
  }
  for (AdcStruct& adc : adcArray) {
    if (adc.code != code) continue;
    ADC_updateAvarageValue(&adc, newValue);
    ADC_updatePos(&adc);
    return;
  }
}

// The mean runs over the whole window from the start: slots not yet written
// count as 0.
void ADC_updateAvarageValue(AdcStruct* adc, uint16_t newValue) {
  const uint16_t stored = adc->isInverted ? static_cast<uint16_t>(kFullScale - newValue) : newValue;
  if (adc->lastValueIndex >= ADC_LASTVALUESSIZE) adc->lastValueIndex = 0;

  uint32_t* kept = windowSumOf(adc);
  uint32_t sum =
      (kept != nullptr && *kept / ADC_LASTVALUESSIZE == adc->avarageAdcValue) ? *kept : sumOfWindow(adc);
  sum = sum - adc->lastValuesArray[adc->lastValueIndex] + stored;
  adc->lastValuesArray[adc->lastValueIndex] = stored;
  adc->lastValueIndex = static_cast<uint8_t>(adc->lastValueIndex + 1);
  if (adc->lastValueIndex >= ADC_LASTVALUESSIZE) adc->lastValueIndex = 0;

  if (kept != nullptr) *kept = sum;
  adc->avarageAdcValue = static_cast<uint16_t>(sum / ADC_LASTVALUESSIZE);
}

// Signed arithmetic: for a border below the hysteresis, border - hysteresis
// must be negative, not a wrapped large number.
void ADC_updatePos(AdcStruct* adc) {
  const uint8_t count = adc->posAmount;
  // Fewer than two positions have no border to cross; more than the record
  // holds borders for would read past them.
  if (count < 2 || count > ADC_MAXPOSAMOUNT) return;

  const int32_t average = adc->avarageAdcValue;
  const uint8_t pos = adc->currentPos;
  const auto lowerLimit = [adc](int p) { return int32_t{adc->posBorders[p - 1]} - ADC_POS_HYSTERESIS; };
  const auto upperLimit = [adc](int p) { return int32_t{adc->posBorders[p]} + ADC_POS_HYSTERESIS; };

  if (pos == 0) {
    if (average > upperLimit(pos)) adc->currentPos = 1;
  } else if (pos >= count - 1) {
    if (average < lowerLimit(count - 1)) adc->currentPos = static_cast<uint8_t>(count - 2);
  } else if (average < lowerLimit(pos)) {
    adc->currentPos = static_cast<uint8_t>(pos - 1);
  } else if (average > upperLimit(pos)) {
    adc->currentPos = static_cast<uint8_t>(pos + 1);
  }
}
