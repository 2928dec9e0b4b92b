// Real-time clock (RM0383 chapter 17).
#ifndef STM32F4XX_HAL_RTC_H
#define STM32F4XX_HAL_RTC_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// Describes the calendar clock: its prescalers and output pin, and the time and date loaded into
// it. The handle goes to HAL_RTC_Init first, then HAL_RTC_SetTime and HAL_RTC_SetDate take their
// values with a Format that says how the numbers are coded. The registers lie in the backup
// domain, so write access to it must be enabled beforehand.
typedef struct {
  uint32_t HourFormat;      // RTC_HOURFORMAT_x
  uint32_t AsynchPrediv;    // 0 .. 127
  // The calendar needs 1 Hz, and each prescaler divides by its value plus one: 32768 Hz with 127
  // and 255 gives 32768 / (128 * 256) = 1.
  uint32_t SynchPrediv;     // 0 .. 0x7FFF
  uint32_t OutPut;          // RTC_OUTPUT_x
  uint32_t OutPutPolarity;  // RTC_OUTPUT_POLARITY_x
  uint32_t OutPutType;      // RTC_OUTPUT_TYPE_x
} RTC_InitTypeDef;

// The range of Hours depends on HourFormat: 0 to 23 in 24-hour mode, 1 to 12 with TimeFormat
// telling AM from PM in 12-hour mode.
typedef struct {
  uint8_t Hours;
  uint8_t Minutes;
  uint8_t Seconds;
  uint8_t TimeFormat;
  uint32_t SubSeconds;
  uint32_t SecondFraction;
  uint32_t DayLightSaving;  // RTC_DAYLIGHTSAVING_x
  uint32_t StoreOperation;  // RTC_STOREOPERATION_x
} RTC_TimeTypeDef;

typedef struct {
  // Monday is 1 and Sunday 7; the hardware forbids 0, so a zeroed date structure is not a valid
  // date.
  uint8_t WeekDay;  // RTC_WEEKDAY_x
  uint8_t Month;    // RTC_MONTH_x
  uint8_t Date;     // 1 .. 31
  uint8_t Year;     // 0 .. 99
} RTC_DateTypeDef;

typedef enum {
  HAL_RTC_STATE_RESET = 0x00U,
  HAL_RTC_STATE_READY = 0x01U,
  HAL_RTC_STATE_BUSY = 0x02U,
  HAL_RTC_STATE_TIMEOUT = 0x03U,
  HAL_RTC_STATE_ERROR = 0x04U
} HAL_RTCStateTypeDef;

typedef struct {
  RTC_TypeDef* Instance;
  RTC_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_RTCStateTypeDef State;
} RTC_HandleTypeDef;

// RTC_CR.FMT, RTC_CR.OSEL, RTC_CR.POL, RTC_TAFCR.ALARMOUTTYPE,
// RTC_CR.SUB1H/ADD1H and RTC_CR.BKP (RM0383 17.6.3, 17.6.17).
#define RTC_HOURFORMAT_24 0x00000000U
#define RTC_HOURFORMAT_12 0x00000040U
#define RTC_OUTPUT_DISABLE 0x00000000U
#define RTC_OUTPUT_ALARMA 0x00200000U
#define RTC_OUTPUT_ALARMB 0x00400000U
// OSEL is a two-bit code, not two flags: this value equals ALARMA | ALARMB but selects the wakeup
// output alone.
#define RTC_OUTPUT_WAKEUP 0x00600000U
#define RTC_OUTPUT_POLARITY_HIGH 0x00000000U
#define RTC_OUTPUT_POLARITY_LOW 0x00100000U
#define RTC_OUTPUT_TYPE_OPENDRAIN 0x00000000U
#define RTC_OUTPUT_TYPE_PUSHPULL 0x00040000U
#define RTC_DAYLIGHTSAVING_SUB1H 0x00020000U
#define RTC_DAYLIGHTSAVING_ADD1H 0x00010000U
#define RTC_DAYLIGHTSAVING_NONE 0x00000000U
#define RTC_STOREOPERATION_RESET 0x00000000U
// Bit 18 of RTC_CR. RTC_OUTPUT_TYPE_PUSHPULL has the same number but belongs to RTC_TAFCR, so the
// two must not be merged into one register value.
#define RTC_STOREOPERATION_SET 0x00040000U
#define RTC_HOURFORMAT12_AM 0x00U
#define RTC_HOURFORMAT12_PM 0x01U

#define RTC_FORMAT_BIN 0x00000000U
// The same digits differ by format: 23 hours is 23 (0x17) in binary and 0x23 in BCD.
#define RTC_FORMAT_BCD 0x00000001U

#define RTC_WEEKDAY_MONDAY ((uint8_t)0x01)
#define RTC_WEEKDAY_TUESDAY ((uint8_t)0x02)
#define RTC_WEEKDAY_WEDNESDAY ((uint8_t)0x03)
#define RTC_WEEKDAY_THURSDAY ((uint8_t)0x04)
#define RTC_WEEKDAY_FRIDAY ((uint8_t)0x05)
#define RTC_WEEKDAY_SATURDAY ((uint8_t)0x06)
#define RTC_WEEKDAY_SUNDAY ((uint8_t)0x07)

// Months as binary numbers 1 .. 12.
#define RTC_MONTH_JANUARY ((uint8_t)1)
#define RTC_MONTH_FEBRUARY ((uint8_t)2)
#define RTC_MONTH_MARCH ((uint8_t)3)
#define RTC_MONTH_APRIL ((uint8_t)4)
#define RTC_MONTH_MAY ((uint8_t)5)
#define RTC_MONTH_JUNE ((uint8_t)6)
#define RTC_MONTH_JULY ((uint8_t)7)
#define RTC_MONTH_AUGUST ((uint8_t)8)
#define RTC_MONTH_SEPTEMBER ((uint8_t)9)
// From here on the binary number differs from its BCD form: October is 0x0A here but 0x10 in the
// date register. January to September are the same in both.
#define RTC_MONTH_OCTOBER ((uint8_t)10)
#define RTC_MONTH_NOVEMBER ((uint8_t)11)
#define RTC_MONTH_DECEMBER ((uint8_t)12)

HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef* hrtc);
HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* sTime, uint32_t Format);
HAL_StatusTypeDef HAL_RTC_SetDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* sDate, uint32_t Format);
void HAL_RTC_MspInit(RTC_HandleTypeDef* hrtc);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_RTC_H
