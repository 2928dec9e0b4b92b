// Timers (RM0383 chapters 12 to 14): time base with its update interrupt,
// clock source, output compare channels, master mode, and TIM1's break and
// dead-time unit. Which registers a timer has depends on its kind.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_tim.h"

namespace {

using f411::modify;

// What a timer instance has (RM0383 sections 12.4, 13.4, 14.4, 14.5).
struct TimerKind {
  uint8_t channels;    // capture/compare channels
  bool advanced;       // TIM1: RCR, BDTR, complementary outputs, idle states
  bool masterMode;     // CR2.MMS and SMCR.MSM
  bool slaveMode;      // SMCR
  bool counterModes;   // CR1.DIR and CR1.CMS
  bool wideCounter;    // 32-bit counter (TIM2, TIM5)
  bool externalClock;  // an ETR input (TIM1 to TIM4)
};

constexpr TimerKind kAdvanced = {4, true, true, true, true, false, true};
constexpr TimerKind kGeneral16 = {4, false, true, true, true, false, true};  // TIM3, TIM4
constexpr TimerKind kTim2 = {4, false, true, true, true, true, true};
constexpr TimerKind kTim5 = {4, false, true, true, true, true, false};
constexpr TimerKind kTwoChannel = {2, false, false, true, false, false, false};   // TIM9
constexpr TimerKind kOneChannel = {1, false, false, false, false, false, false};  // TIM10, TIM11

constexpr uintptr_t kTim3Base = APB1PERIPH_BASE + 0x0400U;
constexpr uintptr_t kTim4Base = APB1PERIPH_BASE + 0x0800U;
constexpr uintptr_t kTim5Base = APB1PERIPH_BASE + 0x0C00U;

const TimerKind* kindOf(const TIM_TypeDef* instance) {
  switch (reinterpret_cast<uintptr_t>(instance)) {
    case TIM1_BASE:
      return &kAdvanced;
    case TIM2_BASE:
      return &kTim2;
    case kTim5Base:
      return &kTim5;
    case kTim3Base:
    case kTim4Base:
      return &kGeneral16;
    case TIM9_BASE:
      return &kTwoChannel;
    case TIM10_BASE:
    case TIM11_BASE:
      return &kOneChannel;
    default:
      return nullptr;
  }
}

// The channel number 0..3 of a TIM_CHANNEL_x code, or -1 if the timer does
// not have it.
int channelIndex(const TimerKind& kind, uint32_t channel) {
  if ((channel & 0x3U) != 0U || channel / 4U >= kind.channels) return -1;
  return static_cast<int>(channel / 4U);
}

bool anyOutputEnabled(const TIM_TypeDef* tim) {
  return (tim->CCER & (TIMx_CCER::CCxE_ALL | TIMx_CCER::CCxNE_ALL)) != 0U;
}

// A timer in trigger mode is started by its trigger, not by software.
bool startedByTrigger(const TimerKind& kind, const TIM_TypeDef* tim) {
  return kind.slaveMode && (tim->SMCR & TIMx_SMCR::SMS_Msk) == TIMx_SMCR::SMS_TRIGGER;
}

bool validTimeBase(const TimerKind& kind, const TIM_Base_InitTypeDef& init) {
  const uint32_t counterMax = kind.wideCounter ? 0xFFFFFFFFU : 0xFFFFU;
  // Up, down or one of the three centre-aligned modes, where DIR is
  // read-only (RM0383 12.4.1).
  const uint32_t mode = init.CounterMode;
  const bool modeOk = kind.counterModes
                          ? (mode & ~(TIMx_CR1::DIR | TIMx_CR1::CMS_Msk)) == 0U &&
                                ((mode & TIMx_CR1::DIR) == 0U || (mode & TIMx_CR1::CMS_Msk) == 0U)
                          : mode == TIM_COUNTERMODE_UP;
  return modeOk && init.Prescaler <= 0xFFFFU && init.Period <= counterMax &&
         (!kind.advanced || init.RepetitionCounter <= 0xFFU) &&
         (init.ClockDivision == TIM_CLOCKDIVISION_DIV1 || init.ClockDivision == TIM_CLOCKDIVISION_DIV2 ||
          init.ClockDivision == TIM_CLOCKDIVISION_DIV4) &&
         (init.AutoReloadPreload == TIM_AUTORELOAD_PRELOAD_ENABLE ||
          init.AutoReloadPreload == TIM_AUTORELOAD_PRELOAD_DISABLE);
}

// Counter mode, clock division, preload, period, prescaler and repetition
// count; then an update event, which loads the prescaler and the repetition
// counter at once (they are buffered, RM0383 12.3.1) and, with URS clear,
// raises the update flag: a timer started with its update interrupt enabled
// interrupts at once.
void writeTimeBase(const TimerKind& kind, TIM_TypeDef* tim, const TIM_Base_InitTypeDef& init) {
  const uint32_t modeMask = kind.counterModes ? TIMx_CR1::DIR | TIMx_CR1::CMS_Msk : 0U;
  modify(tim->CR1, modeMask | TIMx_CR1::CKD_Msk | TIMx_CR1::ARPE,
         (init.CounterMode & modeMask) | init.ClockDivision | init.AutoReloadPreload);
  tim->ARR = init.Period;
  tim->PSC = init.Prescaler;
  if (kind.advanced) tim->RCR = init.RepetitionCounter;
  tim->EGR = TIMx_EGR::UG;
}

void setChannelStates(TIM_HandleTypeDef* htim, HAL_TIM_ChannelStateTypeDef state) {
  for (int i = 0; i < 4; ++i) {
    htim->ChannelState[i] = state;
    htim->ChannelNState[i] = state;
  }
}

// Shared by HAL_TIM_Base_Init and HAL_TIM_OC_Init, which differ only in
// their hook.
HAL_StatusTypeDef initTimeBase(TIM_HandleTypeDef* htim, void (*mspInit)(TIM_HandleTypeDef*)) {
  if (htim == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr || !validTimeBase(*kind, htim->Init)) return HAL_ERROR;
  if (htim->State == HAL_TIM_STATE_RESET) {
    htim->Lock = HAL_UNLOCKED;
    mspInit(htim);
  }
  htim->State = HAL_TIM_STATE_BUSY;
  writeTimeBase(*kind, htim->Instance, htim->Init);
  setChannelStates(htim, HAL_TIM_CHANNEL_STATE_READY);
  htim->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

bool validOcMode(uint32_t mode) {
  return (mode & ~TIMx_CCMR1::OC1M_Msk) == 0U;
}

void serveChannel(TIM_HandleTypeDef* htim, int index) {
  htim->Channel = static_cast<HAL_TIM_ActiveChannel>(1U << index);
  const chip_reg32_t& ccmr = index < 2 ? htim->Instance->CCMR1 : htim->Instance->CCMR2;
  const uint32_t shift = 8U * static_cast<uint32_t>(index % 2);
  if ((ccmr & (TIMx_CCMR1::CC1S_Msk << shift)) != 0U) {
    HAL_TIM_IC_CaptureCallback(htim);
  } else {
    HAL_TIM_OC_DelayElapsedCallback(htim);
    HAL_TIM_PWM_PulseFinishedCallback(htim);
  }
  htim->Channel = HAL_TIM_ACTIVE_CHANNEL_CLEARED;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim) {
  return initTimeBase(htim, HAL_TIM_Base_MspInit);
}

HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef* htim) {
  return initTimeBase(htim, HAL_TIM_OC_MspInit);
}

// Update interrupt on, counter on (unless a trigger starts it).
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim) {
  if (htim == nullptr || htim->State != HAL_TIM_STATE_READY) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr) return HAL_ERROR;
  htim->State = HAL_TIM_STATE_BUSY;
  htim->Instance->DIER |= TIMx_DIER::UIE;
  if (!startedByTrigger(*kind, htim->Instance)) htim->Instance->CR1 |= TIMx_CR1::CEN;
  return HAL_OK;
}

// The internal clock (slave mode controller off), or external clock mode 2
// from ETR with ClockPolarity as SMCR.ETP, ClockPrescaler as SMCR.ETPS (both
// in place) and ClockFilter 0..15 (RM0383 12.3.3).
HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef* htim,
                                            TIM_ClockConfigTypeDef* sClockSourceConfig) {
  if (htim == nullptr || sClockSourceConfig == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr) return HAL_ERROR;
  const TIM_ClockConfigTypeDef& cfg = *sClockSourceConfig;
  constexpr uint32_t slaveFields = TIMx_SMCR::SMS_Msk | TIMx_SMCR::TS_Msk | TIMx_SMCR::ETF_Msk |
                                   TIMx_SMCR::ETPS_Msk | TIMx_SMCR::ECE | TIMx_SMCR::ETP;
  uint32_t smcr = 0U;
  if (cfg.ClockSource == TIM_CLOCKSOURCE_INTERNAL) {
    smcr = 0U;
  } else if (cfg.ClockSource == TIM_CLOCKSOURCE_ETRMODE2 && kind->externalClock) {
    if ((cfg.ClockPolarity & ~TIMx_SMCR::ETP) != 0U || (cfg.ClockPrescaler & ~TIMx_SMCR::ETPS_Msk) != 0U ||
        cfg.ClockFilter > 0xFU) {
      return HAL_ERROR;
    }
    smcr = cfg.ClockPolarity | cfg.ClockPrescaler | (cfg.ClockFilter << TIMx_SMCR::ETF_Pos) | TIMx_SMCR::ECE;
  } else {
    return HAL_ERROR;
  }
  if (!f411::tryLock(htim->Lock)) return HAL_BUSY;
  htim->State = HAL_TIM_STATE_BUSY;
  // Timers without a slave mode controller run from the internal clock only.
  if (kind->slaveMode) modify(htim->Instance->SMCR, slaveFields, smcr);
  htim->State = HAL_TIM_STATE_READY;
  f411::unlock(htim->Lock);
  return HAL_OK;
}

// Output compare mode, fast enable, polarities, idle states and compare
// value of one channel. The channel's output is off while its mode changes
// (CCxS is writable only with CCxE clear, RM0383 12.4.7); it stays off until
// HAL_TIM_OC_Start.
HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef* htim, TIM_OC_InitTypeDef* sConfig,
                                           uint32_t Channel) {
  if (htim == nullptr || sConfig == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr) return HAL_ERROR;
  const int index = channelIndex(*kind, Channel);
  const TIM_OC_InitTypeDef& cfg = *sConfig;
  const uint32_t compareMax = kind->wideCounter ? 0xFFFFFFFFU : 0xFFFFU;
  if (index < 0 || !validOcMode(cfg.OCMode) || (cfg.OCFastMode & ~TIMx_CCMR1::OC1FE) != 0U ||
      (cfg.OCPolarity & ~TIMx_CCER::CC1P) != 0U || cfg.Pulse > compareMax) {
    return HAL_ERROR;
  }
  // Complementary outputs: TIM1 channels 1 to 3 (RM0383 12.4.9).
  const bool complementary = kind->advanced && index < 3;
  if (complementary && (cfg.OCNPolarity & ~TIMx_CCER::CC1NP) != 0U) return HAL_ERROR;
  if (!f411::tryLock(htim->Lock)) return HAL_BUSY;

  TIM_TypeDef* const tim = htim->Instance;
  const uint32_t i = static_cast<uint32_t>(index);
  const uint32_t ccerShift = 4U * i;
  const uint32_t ccerClear =
      TIMx_CCER::CC1E | TIMx_CCER::CC1P | (complementary ? TIMx_CCER::CC1NE | TIMx_CCER::CC1NP : 0U);
  modify(tim->CCER, ccerClear << ccerShift,
         (cfg.OCPolarity | (complementary ? cfg.OCNPolarity : 0U)) << ccerShift);

  const uint32_t ccmrShift = 8U * (i % 2U);
  chip_reg32_t& ccmr = i < 2U ? tim->CCMR1 : tim->CCMR2;
  modify(ccmr, (TIMx_CCMR1::CC1S_Msk | TIMx_CCMR1::OC1M_Msk | TIMx_CCMR1::OC1FE) << ccmrShift,
         (cfg.OCMode | cfg.OCFastMode) << ccmrShift);

  if (kind->advanced) {
    // OISy at 8 + 2(y - 1), OISyN next to it; channel 4 has no OIS4N.
    const uint32_t idleMask = TIMx_CR2::OIS1 | (complementary ? TIMx_CR2::OIS1N : 0U);
    modify(tim->CR2, idleMask << (2U * i), ((cfg.OCIdleState | cfg.OCNIdleState) & idleMask) << (2U * i));
  }

  (&tim->CCR1)[i] = cfg.Pulse;
  f411::unlock(htim->Lock);
  return HAL_OK;
}

// Starts a channel: its output, TIM1's main output, the counter. A channel
// that runs already is refused with HAL_ERROR, and nothing changes.
HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr) return HAL_ERROR;
  const int index = channelIndex(*kind, Channel);
  if (index < 0 || htim->ChannelState[index] != HAL_TIM_CHANNEL_STATE_READY) return HAL_ERROR;
  htim->ChannelState[index] = HAL_TIM_CHANNEL_STATE_BUSY;

  TIM_TypeDef* const tim = htim->Instance;
  tim->CCER |= TIMx_CCER::CC1E << (4U * static_cast<uint32_t>(index));
  if (kind->advanced) tim->BDTR |= TIMx_BDTR::MOE;
  if (!startedByTrigger(*kind, tim)) tim->CR1 |= TIMx_CR1::CEN;
  return HAL_OK;
}

// Stops a channel's output; with no other output left, TIM1's main output
// and the counter stop too. The counter keeps its count.
HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel) {
  if (htim == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr) return HAL_ERROR;
  const int index = channelIndex(*kind, Channel);
  if (index < 0) return HAL_ERROR;

  TIM_TypeDef* const tim = htim->Instance;
  tim->CCER &= ~(TIMx_CCER::CC1E << (4U * static_cast<uint32_t>(index)));
  if (!anyOutputEnabled(tim)) {
    if (kind->advanced) tim->BDTR &= ~TIMx_BDTR::MOE;
    tim->CR1 &= ~TIMx_CR1::CEN;
  }
  htim->ChannelState[index] = HAL_TIM_CHANNEL_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef* htim,
                                                        TIM_MasterConfigTypeDef* sMasterConfig) {
  if (htim == nullptr || sMasterConfig == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr || !kind->masterMode) return HAL_ERROR;
  if ((sMasterConfig->MasterOutputTrigger & ~TIMx_CR2::MMS_Msk) != 0U ||
      (sMasterConfig->MasterSlaveMode & ~TIMx_SMCR::MSM) != 0U) {
    return HAL_ERROR;
  }
  if (!f411::tryLock(htim->Lock)) return HAL_BUSY;
  htim->State = HAL_TIM_STATE_BUSY;
  modify(htim->Instance->CR2, TIMx_CR2::MMS_Msk, sMasterConfig->MasterOutputTrigger);
  modify(htim->Instance->SMCR, TIMx_SMCR::MSM, sMasterConfig->MasterSlaveMode);
  htim->State = HAL_TIM_STATE_READY;
  f411::unlock(htim->Lock);
  return HAL_OK;
}

// TIM1's break input, dead time, off-state selections and lock level
// (RM0383 12.4.18). The main output enable is left as it is. This chip's
// TIM1 has no break filter, so BreakFilter must be 0.
HAL_StatusTypeDef HAL_TIMEx_ConfigBreakDeadTime(TIM_HandleTypeDef* htim,
                                                TIM_BreakDeadTimeConfigTypeDef* sBreakDeadTimeConfig) {
  if (htim == nullptr || sBreakDeadTimeConfig == nullptr) return HAL_ERROR;
  const TimerKind* kind = kindOf(htim->Instance);
  if (kind == nullptr || !kind->advanced) return HAL_ERROR;
  const TIM_BreakDeadTimeConfigTypeDef& cfg = *sBreakDeadTimeConfig;
  if (cfg.BreakFilter != 0U || cfg.DeadTime > TIMx_BDTR::DTG_Msk ||
      (cfg.OffStateRunMode & ~TIMx_BDTR::OSSR) != 0U || (cfg.OffStateIDLEMode & ~TIMx_BDTR::OSSI) != 0U ||
      (cfg.LockLevel & ~TIMx_BDTR::LOCK_Msk) != 0U || (cfg.BreakState & ~TIMx_BDTR::BKE) != 0U ||
      (cfg.BreakPolarity & ~TIMx_BDTR::BKP) != 0U || (cfg.AutomaticOutput & ~TIMx_BDTR::AOE) != 0U) {
    return HAL_ERROR;
  }
  if (!f411::tryLock(htim->Lock)) return HAL_BUSY;
  const uint32_t bdtr = cfg.DeadTime | cfg.LockLevel | cfg.OffStateIDLEMode | cfg.OffStateRunMode |
                        cfg.BreakState | cfg.BreakPolarity | cfg.AutomaticOutput;
  modify(htim->Instance->BDTR, ~TIMx_BDTR::MOE, bdtr);
  f411::unlock(htim->Lock);
  return HAL_OK;
}

// Serves every event that is both flagged and enabled: clears its flag
// (the flags clear on a written 0 and ignore 1s, RM0383 12.4.5) and calls its
// callback.
void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim) {
  TIM_TypeDef* const tim = htim->Instance;
  const uint32_t pending = tim->SR & tim->DIER;
  if (pending == 0U) return;                               // a shared line raised by another source
  constexpr uint32_t kAnyChannel = TIMx_SR::CC1IF * 0xFU;  // CC1IF..CC4IF
  for (int index = 0; (pending & kAnyChannel) != 0U && index < 4; ++index) {
    const uint32_t flag = TIMx_SR::CC1IF << index;
    if ((pending & flag) != 0U) {
      tim->SR = ~flag;
      serveChannel(htim, index);
    }
  }
  if ((pending & TIMx_SR::UIF) != 0U) {
    tim->SR = ~TIMx_SR::UIF;
    HAL_TIM_PeriodElapsedCallback(htim);
  }
  if ((pending & TIMx_SR::BIF) != 0U) {
    tim->SR = ~TIMx_SR::BIF;
    HAL_TIMEx_BreakCallback(htim);
  }
  if ((pending & TIMx_SR::TIF) != 0U) {
    tim->SR = ~TIMx_SR::TIF;
    HAL_TIM_TriggerCallback(htim);
  }
  if ((pending & TIMx_SR::COMIF) != 0U) {
    tim->SR = ~TIMx_SR::COMIF;
    HAL_TIMEx_CommutCallback(htim);
  }
}

__attribute__((weak)) void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_OC_MspInit(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_OC_DelayElapsedCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_IC_CaptureCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_PWM_PulseFinishedCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIM_TriggerCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIMEx_CommutCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}
__attribute__((weak)) void HAL_TIMEx_BreakCallback(TIM_HandleTypeDef* htim) {
  (void)htim;
}

}  // extern "C"
