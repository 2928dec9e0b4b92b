// The analog-to-digital converter ADC1 (RM0383 chapter 11): the regular
// sequence set up in SQR1-3 is converted from the board's analog readings,
// the results handed to the DMA. A scan completes 10 us after its start.
#pragma once

#include <cstdint>

#include "ClockedEvent.h"
#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class Adc {
 public:
  explicit Adc(Chip& chip);

  HAL_StatusTypeDef init(ADC_HandleTypeDef* hadc);
  HAL_StatusTypeDef configChannel(ADC_HandleTypeDef* hadc, const ADC_ChannelConfTypeDef* config);
  HAL_StatusTypeDef startDma(ADC_HandleTypeDef* hadc, std::uint32_t* data, std::uint32_t length);
  HAL_StatusTypeDef stopDma(ADC_HandleTypeDef* hadc);

  TimeUs nextDue() const { return scanDue_; }
  bool fireDue(TimeUs now);
  bool irqAsserted(int irqn) const;

 private:
  bool checkHandle(ADC_HandleTypeDef* hadc, bool setUp);
  std::uint32_t convert(std::uint32_t channel) const;
  void scan();

  Chip& chip_;
  TimeUs scanDue_ = kNever;
  bool dmaRequests_ = false;  // the DMA takes results until its transfer ends
};

}  // namespace vchip
