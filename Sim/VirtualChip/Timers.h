// The timers (RM0383 chapters 12-14): TIM1, TIM2-5 and TIM9-11. Their
// set-up lives in their registers; a running counter raises its update
// event once per (PSC + 1) x (ARR + 1) x (RCR + 1) cycles of its clock, and
// TIM1's channel 1 makes the buzzer's square wave on PA8.
#pragma once

#include <array>
#include <cstdint>

#include "ClockedEvent.h"
#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

struct TimerInfo;

class Timers {
 public:
  explicit Timers(Chip& chip);

  // ---- library calls ----
  HAL_StatusTypeDef baseInit(TIM_HandleTypeDef* htim, bool outputCompare);
  HAL_StatusTypeDef baseStartIt(TIM_HandleTypeDef* htim);
  HAL_StatusTypeDef baseStopIt(TIM_HandleTypeDef* htim);
  HAL_StatusTypeDef configClockSource(TIM_HandleTypeDef* htim, const TIM_ClockConfigTypeDef* config);
  HAL_StatusTypeDef ocConfigChannel(TIM_HandleTypeDef* htim, const TIM_OC_InitTypeDef* config,
                                    std::uint32_t channel);
  HAL_StatusTypeDef ocStart(TIM_HandleTypeDef* htim, std::uint32_t channel);
  HAL_StatusTypeDef ocStop(TIM_HandleTypeDef* htim, std::uint32_t channel);
  HAL_StatusTypeDef masterConfig(TIM_HandleTypeDef* htim, const TIM_MasterConfigTypeDef* config);
  HAL_StatusTypeDef breakDeadTime(TIM_HandleTypeDef* htim, const TIM_BreakDeadTimeConfigTypeDef* config);
  void irqHandler(TIM_HandleTypeDef* htim);

  // ---- hardware ----
  // Counters follow CR1.CEN, their clock gates and their clock source.
  void sync(TimeUs now);
  void reclock(TimeUs now);
  TimeUs nextDue() const;
  bool fireDue(TimeUs now);
  bool irqAsserted(int irqn) const;
  // The square wave on TIM1 channel 1 as the buzzer pin carries it (0 = none).
  double toneHz() const;

 private:
  struct Counter {
    bool running = false;
    std::uint64_t ticksIntoPeriod = 0;  // where a stopped counter stands
    ClockedEvent update;
  };

  const TimerInfo* checkedHandle(TIM_HandleTypeDef* htim, bool setUp);
  int indexOf(const TimerInfo* info) const;
  HAL_StatusTypeDef checkBase(const TimerInfo& info, const TIM_Base_InitTypeDef& init);
  void writeBase(const TimerInfo& info, const TIM_Base_InitTypeDef& init);
  void generateUpdate(const TimerInfo& info);
  bool channelValid(const TimerInfo& info, std::uint32_t channel) const;
  std::uint64_t periodTicks(const TimerInfo& info) const;
  std::uint64_t clockHz(const TimerInfo& info) const;
  bool counting(const TimerInfo& info) const;
  void start(const TimerInfo& info, Counter& counter, TimeUs now);
  void stop(const TimerInfo& info, Counter& counter, TimeUs now);

  Chip& chip_;
  std::array<Counter, 8> counters_;
};

}  // namespace vchip
