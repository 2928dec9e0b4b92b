// Advanced-control and general-purpose timers (RM0383 chapters 12, 14).
#ifndef STM32F4XX_HAL_TIM_H
#define STM32F4XX_HAL_TIM_H

#include "stm32f4xx_hal_def.h"
#include "stm32f4xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

// Carries a timer's settings from the application to its registers. A handle joins one register
// block to the wanted time base and the run state, and every function here takes it; the smaller
// structures add channel, clock, trigger and break settings. A base or output-compare init comes
// first, then the configuration calls, then a start call. HAL_TIM_IRQHandler turns the timer's
// interrupts into the callbacks declared last.
typedef struct {
  // The counter clock is the timer clock divided by this value plus one: with 16 MHz in, 15999
  // gives 1 kHz.
  uint32_t Prescaler;          // written to PSC
  uint32_t CounterMode;        // TIM_COUNTERMODE_x
  // Counting up, the counter runs through Period + 1 values, so 999 at 1 kHz gives one update a
  // second.
  uint32_t Period;             // written to ARR
  uint32_t ClockDivision;      // TIM_CLOCKDIVISION_x
  uint32_t RepetitionCounter;  // written to RCR (advanced timers)
  uint32_t AutoReloadPreload;  // TIM_AUTORELOAD_PRELOAD_x
} TIM_Base_InitTypeDef;

typedef struct {
  uint32_t OCMode;        // TIM_OCMODE_x
  // A count on the same scale as Period. In PWM1 counting up, a Pulse of 250 with a Period of 999
  // keeps the output active for 250 of 1000 counts.
  uint32_t Pulse;         // written to CCRx
  uint32_t OCPolarity;    // TIM_OCPOLARITY_x
  uint32_t OCNPolarity;   // TIM_OCNPOLARITY_x
  uint32_t OCFastMode;    // TIM_OCFAST_x
  uint32_t OCIdleState;   // TIM_OCIDLESTATE_x
  uint32_t OCNIdleState;  // TIM_OCNIDLESTATE_x
} TIM_OC_InitTypeDef;

typedef struct {
  uint32_t ClockSource;  // TIM_CLOCKSOURCE_x
  uint32_t ClockPolarity;
  uint32_t ClockPrescaler;
  uint32_t ClockFilter;
} TIM_ClockConfigTypeDef;

typedef struct {
  uint32_t MasterOutputTrigger;  // TIM_TRGO_x
  uint32_t MasterSlaveMode;      // TIM_MASTERSLAVEMODE_x
} TIM_MasterConfigTypeDef;

typedef struct {
  uint32_t OffStateRunMode;   // TIM_OSSR_x
  uint32_t OffStateIDLEMode;  // TIM_OSSI_x
  // The lock bits accept one write after a reset, so a level above OFF freezes the settings it
  // covers until the next reset.
  uint32_t LockLevel;         // TIM_LOCKLEVEL_x
  uint32_t DeadTime;          // 0 .. 255
  uint32_t BreakState;        // TIM_BREAK_x
  uint32_t BreakPolarity;     // TIM_BREAKPOLARITY_x
  uint32_t BreakFilter;       // this chip has no break filter: must be 0
  uint32_t AutomaticOutput;   // TIM_AUTOMATICOUTPUT_x
} TIM_BreakDeadTimeConfigTypeDef;

typedef enum {
  // Zero, so a handle in static storage starts in this state, which tells the first init call to
  // run the MspInit hook.
  HAL_TIM_STATE_RESET = 0x00U,
  HAL_TIM_STATE_READY = 0x01U,
  HAL_TIM_STATE_BUSY = 0x02U,
  HAL_TIM_STATE_TIMEOUT = 0x03U,
  HAL_TIM_STATE_ERROR = 0x04U
} HAL_TIM_StateTypeDef;

typedef enum {
  HAL_TIM_CHANNEL_STATE_RESET = 0x00U,
  HAL_TIM_CHANNEL_STATE_READY = 0x01U,
  HAL_TIM_CHANNEL_STATE_BUSY = 0x02U
} HAL_TIM_ChannelStateTypeDef;

// One bit per channel, unlike TIM_CHANNEL_x: 0x08 means channel 4 here but channel 3 there, so the
// two sets must not be mixed.
typedef enum {
  HAL_TIM_ACTIVE_CHANNEL_CLEARED = 0x00U,
  HAL_TIM_ACTIVE_CHANNEL_1 = 0x01U,
  HAL_TIM_ACTIVE_CHANNEL_2 = 0x02U,
  HAL_TIM_ACTIVE_CHANNEL_3 = 0x04U,
  HAL_TIM_ACTIVE_CHANNEL_4 = 0x08U
} HAL_TIM_ActiveChannel;

typedef struct __TIM_HandleTypeDef {
  TIM_TypeDef* Instance;
  TIM_Base_InitTypeDef Init;
  HAL_TIM_ActiveChannel Channel;
  DMA_HandleTypeDef* hdma[7];
  HAL_LockTypeDef Lock;
  volatile HAL_TIM_StateTypeDef State;
  // Four entries, index 0 to 3. TIM_CHANNEL_4 is 0x0C, so a channel value has to be divided by 4
  // before it can serve as the index.
  volatile HAL_TIM_ChannelStateTypeDef ChannelState[4];
  volatile HAL_TIM_ChannelStateTypeDef ChannelNState[4];
} TIM_HandleTypeDef;

// TIMx_CR1 field values, in place (RM0383 12.4.1).
#define TIM_COUNTERMODE_UP 0x00000000U
#define TIM_COUNTERMODE_DOWN 0x00000010U
#define TIM_COUNTERMODE_CENTERALIGNED1 0x00000020U
#define TIM_COUNTERMODE_CENTERALIGNED2 0x00000040U
#define TIM_COUNTERMODE_CENTERALIGNED3 0x00000060U
#define TIM_CLOCKDIVISION_DIV1 0x00000000U
#define TIM_CLOCKDIVISION_DIV2 0x00000100U
#define TIM_CLOCKDIVISION_DIV4 0x00000200U
#define TIM_AUTORELOAD_PRELOAD_DISABLE 0x00000000U
#define TIM_AUTORELOAD_PRELOAD_ENABLE 0x00000080U

// Selectors to compare against, not bits to write: in SMCR these two positions belong to the
// external trigger prescaler, and external clock mode 2 is switched on by bit 14 (0x4000).
#define TIM_CLOCKSOURCE_INTERNAL 0x00001000U
#define TIM_CLOCKSOURCE_ETRMODE2 0x00002000U

// TIMx_CCMR1.OC1M values, in place (bits 6:4), and OC1FE.
#define TIM_OCMODE_TIMING 0x00000000U
#define TIM_OCMODE_ACTIVE 0x00000010U
#define TIM_OCMODE_INACTIVE 0x00000020U
#define TIM_OCMODE_TOGGLE 0x00000030U
#define TIM_OCMODE_FORCED_INACTIVE 0x00000040U
#define TIM_OCMODE_FORCED_ACTIVE 0x00000050U
// Channels 2 and 4 have this field eight bits higher in their CCMR register, where 0x60 becomes
// 0x6000.
#define TIM_OCMODE_PWM1 0x00000060U
#define TIM_OCMODE_PWM2 0x00000070U
#define TIM_OCFAST_DISABLE 0x00000000U
#define TIM_OCFAST_ENABLE 0x00000004U

// TIMx_CCER polarity bits of channel 1 (CC1P, CC1NP).
#define TIM_OCPOLARITY_HIGH 0x00000000U
#define TIM_OCPOLARITY_LOW 0x00000002U
#define TIM_OCNPOLARITY_HIGH 0x00000000U
#define TIM_OCNPOLARITY_LOW 0x00000008U

// TIMx_CR2 idle states of channel 1 (OIS1, OIS1N).
#define TIM_OCIDLESTATE_SET 0x00000100U
#define TIM_OCIDLESTATE_RESET 0x00000000U
#define TIM_OCNIDLESTATE_SET 0x00000200U
#define TIM_OCNIDLESTATE_RESET 0x00000000U

// Each single-channel value is the channel's bit offset in CCER, which gives four bits to a
// channel: channel 3 starts at bit 8.
#define TIM_CHANNEL_1 0x00000000U
#define TIM_CHANNEL_2 0x00000004U
#define TIM_CHANNEL_3 0x00000008U
#define TIM_CHANNEL_4 0x0000000CU
#define TIM_CHANNEL_ALL 0x0000003CU

// TIMx_CR2.MMS values, in place (bits 6:4), and TIMx_SMCR.MSM.
#define TIM_TRGO_RESET 0x00000000U
#define TIM_TRGO_ENABLE 0x00000010U
#define TIM_TRGO_UPDATE 0x00000020U
// Belongs to SMCR, while the TRGO values belong to CR2, so the two must not be combined into one
// word.
#define TIM_MASTERSLAVEMODE_ENABLE 0x00000080U
#define TIM_MASTERSLAVEMODE_DISABLE 0x00000000U

// TIMx_BDTR field values, in place (RM0383 12.4.18).
#define TIM_OSSR_ENABLE 0x00000800U
#define TIM_OSSR_DISABLE 0x00000000U
#define TIM_OSSI_ENABLE 0x00000400U
#define TIM_OSSI_DISABLE 0x00000000U
#define TIM_LOCKLEVEL_OFF 0x00000000U
#define TIM_LOCKLEVEL_1 0x00000100U
#define TIM_LOCKLEVEL_2 0x00000200U
#define TIM_LOCKLEVEL_3 0x00000300U
#define TIM_BREAK_ENABLE 0x00001000U
#define TIM_BREAK_DISABLE 0x00000000U
#define TIM_BREAKPOLARITY_LOW 0x00000000U
#define TIM_BREAKPOLARITY_HIGH 0x00002000U
#define TIM_AUTOMATICOUTPUT_ENABLE 0x00004000U
#define TIM_AUTOMATICOUTPUT_DISABLE 0x00000000U

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef* htim,
                                            TIM_ClockConfigTypeDef* sClockSourceConfig);
// Sets up the time base as HAL_TIM_Base_Init does, but calls HAL_TIM_OC_MspInit as its hook.
HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef* htim);
HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef* htim, TIM_OC_InitTypeDef* sConfig,
                                           uint32_t Channel);
HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel);
HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel);
HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef* htim,
                                                        TIM_MasterConfigTypeDef* sMasterConfig);
HAL_StatusTypeDef HAL_TIMEx_ConfigBreakDeadTime(TIM_HandleTypeDef* htim,
                                                TIM_BreakDeadTimeConfigTypeDef* sBreakDeadTimeConfig);
// To be called from the timer's interrupt vector; the callbacks therefore run in interrupt context
// and should be short.
void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim);

// Hooks and callbacks: empty defaults in the library, replaced by the
// application where it defines them.
void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim);
void HAL_TIM_OC_MspInit(TIM_HandleTypeDef* htim);
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim);
void HAL_TIM_OC_DelayElapsedCallback(TIM_HandleTypeDef* htim);
void HAL_TIM_IC_CaptureCallback(TIM_HandleTypeDef* htim);
void HAL_TIM_PWM_PulseFinishedCallback(TIM_HandleTypeDef* htim);
void HAL_TIM_TriggerCallback(TIM_HandleTypeDef* htim);
void HAL_TIMEx_CommutCallback(TIM_HandleTypeDef* htim);
void HAL_TIMEx_BreakCallback(TIM_HandleTypeDef* htim);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_TIM_H
