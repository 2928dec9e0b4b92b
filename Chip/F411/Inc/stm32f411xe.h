// STM32F411xE device description: interrupt numbers, peripheral register
// blocks and their addresses (RM0383 section 2.3 "Memory map", and the
// register maps at the end of each peripheral's chapter).
//
// Only the peripheral region (0x4000_0000 upwards) is described here. The
// core's system control space (NVIC, SysTick, SCB at 0xE000_xxxx) is
// private to the chip library (f411_core.h): firmware code reaches it
// through chip-library calls only.
#ifndef STM32F411XE_H
#define STM32F411XE_H

#include <stdint.h>

#include "chip_register.h"
#include "f411_memory.h"

// The device's interrupts (RM0383 table 37, "Vector table"): X(name, number)
// for each; the name is the vector table's (name_IRQHandler, name_IRQn).
// The start-up code's vector table is checked against this list at build time.
#define CHIP_DEVICE_IRQS(X) \
  X(WWDG, 0)                \
  X(PVD, 1)                 \
  X(TAMP_STAMP, 2)          \
  X(RTC_WKUP, 3)            \
  X(FLASH, 4)               \
  X(RCC, 5)                 \
  X(EXTI0, 6)               \
  X(EXTI1, 7)               \
  X(EXTI2, 8)               \
  X(EXTI3, 9)               \
  X(EXTI4, 10)              \
  X(DMA1_Stream0, 11)       \
  X(DMA1_Stream1, 12)       \
  X(DMA1_Stream2, 13)       \
  X(DMA1_Stream3, 14)       \
  X(DMA1_Stream4, 15)       \
  X(DMA1_Stream5, 16)       \
  X(DMA1_Stream6, 17)       \
  X(ADC, 18)                \
  X(EXTI9_5, 23)            \
  X(TIM1_BRK_TIM9, 24)      \
  X(TIM1_UP_TIM10, 25)      \
  X(TIM1_TRG_COM_TIM11, 26) \
  X(TIM1_CC, 27)            \
  X(TIM2, 28)               \
  X(TIM3, 29)               \
  X(TIM4, 30)               \
  X(I2C1_EV, 31)            \
  X(I2C1_ER, 32)            \
  X(I2C2_EV, 33)            \
  X(I2C2_ER, 34)            \
  X(SPI1, 35)               \
  X(SPI2, 36)               \
  X(USART1, 37)             \
  X(USART2, 38)             \
  X(EXTI15_10, 40)          \
  X(RTC_Alarm, 41)          \
  X(OTG_FS_WKUP, 42)        \
  X(DMA1_Stream7, 47)       \
  X(SDIO, 49)               \
  X(TIM5, 50)               \
  X(SPI3, 51)               \
  X(DMA2_Stream0, 56)       \
  X(DMA2_Stream1, 57)       \
  X(DMA2_Stream2, 58)       \
  X(DMA2_Stream3, 59)       \
  X(DMA2_Stream4, 60)       \
  X(OTG_FS, 67)             \
  X(DMA2_Stream5, 68)       \
  X(DMA2_Stream6, 69)       \
  X(DMA2_Stream7, 70)       \
  X(USART6, 71)             \
  X(I2C3_EV, 72)            \
  X(I2C3_ER, 73)            \
  X(FPU, 81)                \
  X(SPI4, 84)               \
  X(SPI5, 85)

// Exception and interrupt numbers (RM0383 table 37, "Vector table").
typedef enum {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  MemoryManagement_IRQn = -12,
  BusFault_IRQn = -11,
  UsageFault_IRQn = -10,
  SVCall_IRQn = -5,
  DebugMonitor_IRQn = -4,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
#define CHIP_IRQ_ENUMERATOR(name, number) name##_IRQn = number,
  CHIP_DEVICE_IRQS(CHIP_IRQ_ENUMERATOR)
#undef CHIP_IRQ_ENUMERATOR
} IRQn_Type;

#define CHIP_DEVICE_IRQ_COUNT 86

// ---- Register blocks (field order and offsets as in the register maps) ----

typedef struct {
  chip_reg32_t MODER;    // 0x00
  chip_reg32_t OTYPER;   // 0x04
  chip_reg32_t OSPEEDR;  // 0x08
  chip_reg32_t PUPDR;    // 0x0C
  chip_reg32_t IDR;      // 0x10
  chip_reg32_t ODR;      // 0x14
  chip_reg32_t BSRR;     // 0x18
  chip_reg32_t LCKR;     // 0x1C
  chip_reg32_t AFR[2];   // 0x20, 0x24
} GPIO_TypeDef;

typedef struct {
  chip_reg32_t CR;          // 0x00
  chip_reg32_t PLLCFGR;     // 0x04
  chip_reg32_t CFGR;        // 0x08
  chip_reg32_t CIR;         // 0x0C
  chip_reg32_t AHB1RSTR;    // 0x10
  chip_reg32_t AHB2RSTR;    // 0x14
  uint32_t RESERVED0[2];    // 0x18
  chip_reg32_t APB1RSTR;    // 0x20
  chip_reg32_t APB2RSTR;    // 0x24
  uint32_t RESERVED1[2];    // 0x28
  chip_reg32_t AHB1ENR;     // 0x30
  chip_reg32_t AHB2ENR;     // 0x34
  uint32_t RESERVED2[2];    // 0x38
  chip_reg32_t APB1ENR;     // 0x40
  chip_reg32_t APB2ENR;     // 0x44
  uint32_t RESERVED3[2];    // 0x48
  chip_reg32_t AHB1LPENR;   // 0x50
  chip_reg32_t AHB2LPENR;   // 0x54
  uint32_t RESERVED4[2];    // 0x58
  chip_reg32_t APB1LPENR;   // 0x60
  chip_reg32_t APB2LPENR;   // 0x64
  uint32_t RESERVED5[2];    // 0x68
  chip_reg32_t BDCR;        // 0x70
  chip_reg32_t CSR;         // 0x74
  uint32_t RESERVED6[2];    // 0x78
  chip_reg32_t SSCGR;       // 0x80
  chip_reg32_t PLLI2SCFGR;  // 0x84
  uint32_t RESERVED7;       // 0x88
  chip_reg32_t DCKCFGR;     // 0x8C
} RCC_TypeDef;

typedef struct {
  chip_reg32_t ACR;      // 0x00
  chip_reg32_t KEYR;     // 0x04
  chip_reg32_t OPTKEYR;  // 0x08
  chip_reg32_t SR;       // 0x0C
  chip_reg32_t CR;       // 0x10
  chip_reg32_t OPTCR;    // 0x14
} FLASH_TypeDef;

typedef struct {
  chip_reg32_t CR;   // 0x00
  chip_reg32_t CSR;  // 0x04
} PWR_TypeDef;

typedef struct {
  chip_reg32_t MEMRMP;     // 0x00
  chip_reg32_t PMC;        // 0x04
  chip_reg32_t EXTICR[4];  // 0x08
  uint32_t RESERVED[2];    // 0x18
  chip_reg32_t CMPCR;      // 0x20
} SYSCFG_TypeDef;

typedef struct {
  chip_reg32_t IMR;    // 0x00
  chip_reg32_t EMR;    // 0x04
  chip_reg32_t RTSR;   // 0x08
  chip_reg32_t FTSR;   // 0x0C
  chip_reg32_t SWIER;  // 0x10
  chip_reg32_t PR;     // 0x14
} EXTI_TypeDef;

typedef struct {
  chip_reg32_t CR1;    // 0x00
  chip_reg32_t CR2;    // 0x04
  chip_reg32_t SMCR;   // 0x08
  chip_reg32_t DIER;   // 0x0C
  chip_reg32_t SR;     // 0x10
  chip_reg32_t EGR;    // 0x14
  chip_reg32_t CCMR1;  // 0x18
  chip_reg32_t CCMR2;  // 0x1C
  chip_reg32_t CCER;   // 0x20
  chip_reg32_t CNT;    // 0x24
  chip_reg32_t PSC;    // 0x28
  chip_reg32_t ARR;    // 0x2C
  chip_reg32_t RCR;    // 0x30
  chip_reg32_t CCR1;   // 0x34
  chip_reg32_t CCR2;   // 0x38
  chip_reg32_t CCR3;   // 0x3C
  chip_reg32_t CCR4;   // 0x40
  chip_reg32_t BDTR;   // 0x44
  chip_reg32_t DCR;    // 0x48
  chip_reg32_t DMAR;   // 0x4C
  chip_reg32_t OR;     // 0x50
} TIM_TypeDef;

typedef struct {
  chip_reg32_t SR;     // 0x00
  chip_reg32_t CR1;    // 0x04
  chip_reg32_t CR2;    // 0x08
  chip_reg32_t SMPR1;  // 0x0C
  chip_reg32_t SMPR2;  // 0x10
  chip_reg32_t JOFR1;  // 0x14
  chip_reg32_t JOFR2;  // 0x18
  chip_reg32_t JOFR3;  // 0x1C
  chip_reg32_t JOFR4;  // 0x20
  chip_reg32_t HTR;    // 0x24
  chip_reg32_t LTR;    // 0x28
  chip_reg32_t SQR1;   // 0x2C
  chip_reg32_t SQR2;   // 0x30
  chip_reg32_t SQR3;   // 0x34
  chip_reg32_t JSQR;   // 0x38
  chip_reg32_t JDR1;   // 0x3C
  chip_reg32_t JDR2;   // 0x40
  chip_reg32_t JDR3;   // 0x44
  chip_reg32_t JDR4;   // 0x48
  chip_reg32_t DR;     // 0x4C
} ADC_TypeDef;

typedef struct {
  chip_reg32_t CSR;  // 0x00 (ADC common base + 0x00)
  chip_reg32_t CCR;  // 0x04
  chip_reg32_t CDR;  // 0x08
} ADC_Common_TypeDef;

typedef struct {
  chip_reg32_t CR;    // 0x00
  chip_reg32_t NDTR;  // 0x04
  chip_reg32_t PAR;   // 0x08
  chip_reg32_t M0AR;  // 0x0C
  chip_reg32_t M1AR;  // 0x10
  chip_reg32_t FCR;   // 0x14
} DMA_Stream_TypeDef;

typedef struct {
  chip_reg32_t LISR;   // 0x00
  chip_reg32_t HISR;   // 0x04
  chip_reg32_t LIFCR;  // 0x08
  chip_reg32_t HIFCR;  // 0x0C
} DMA_TypeDef;

typedef struct {
  chip_reg32_t SR;    // 0x00
  chip_reg32_t DR;    // 0x04
  chip_reg32_t BRR;   // 0x08
  chip_reg32_t CR1;   // 0x0C
  chip_reg32_t CR2;   // 0x10
  chip_reg32_t CR3;   // 0x14
  chip_reg32_t GTPR;  // 0x18
} USART_TypeDef;

typedef struct {
  chip_reg32_t CR1;    // 0x00
  chip_reg32_t CR2;    // 0x04
  chip_reg32_t OAR1;   // 0x08
  chip_reg32_t OAR2;   // 0x0C
  chip_reg32_t DR;     // 0x10
  chip_reg32_t SR1;    // 0x14
  chip_reg32_t SR2;    // 0x18
  chip_reg32_t CCR;    // 0x1C
  chip_reg32_t TRISE;  // 0x20
  chip_reg32_t FLTR;   // 0x24
} I2C_TypeDef;

typedef struct {
  chip_reg32_t TR;        // 0x00
  chip_reg32_t DR;        // 0x04
  chip_reg32_t CR;        // 0x08
  chip_reg32_t ISR;       // 0x0C
  chip_reg32_t PRER;      // 0x10
  chip_reg32_t WUTR;      // 0x14
  chip_reg32_t CALIBR;    // 0x18
  chip_reg32_t ALRMAR;    // 0x1C
  chip_reg32_t ALRMBR;    // 0x20
  chip_reg32_t WPR;       // 0x24
  chip_reg32_t SSR;       // 0x28
  chip_reg32_t SHIFTR;    // 0x2C
  chip_reg32_t TSTR;      // 0x30
  chip_reg32_t TSDR;      // 0x34
  chip_reg32_t TSSSR;     // 0x38
  chip_reg32_t CALR;      // 0x3C
  chip_reg32_t TAFCR;     // 0x40
  chip_reg32_t ALRMASSR;  // 0x44
  chip_reg32_t ALRMBSSR;  // 0x48
  uint32_t RESERVED7;     // 0x4C
  chip_reg32_t BKPR[20];  // 0x50 .. 0x9C (BKP0R .. BKP19R)
} RTC_TypeDef;

// ---- Memory map (RM0383 table 1) ----
// A literal for the register blocks' addresses (the firmware's code is built
// from it), held to the memory map's figure.
#define PERIPH_BASE 0x40000000UL
static_assert(PERIPH_BASE == MEMORY_MAP::PERIPH_ORIGIN,
              "the peripheral region starts where the memory map has it");
#define APB1PERIPH_BASE PERIPH_BASE
#define APB2PERIPH_BASE (PERIPH_BASE + 0x00010000UL)
#define AHB1PERIPH_BASE (PERIPH_BASE + 0x00020000UL)
// The extent of the two APB buses' blocks (RM0383 table 1).
#define APB1PERIPH_SIZE 0x00008000UL
#define APB2PERIPH_SIZE 0x00008000UL

#define TIM2_BASE (APB1PERIPH_BASE + 0x0000UL)
#define TIM3_BASE (APB1PERIPH_BASE + 0x0400UL)
#define TIM4_BASE (APB1PERIPH_BASE + 0x0800UL)
#define TIM5_BASE (APB1PERIPH_BASE + 0x0C00UL)
#define RTC_BASE (APB1PERIPH_BASE + 0x2800UL)
#define WWDG_BASE (APB1PERIPH_BASE + 0x2C00UL)
#define IWDG_BASE (APB1PERIPH_BASE + 0x3000UL)
#define I2S2ext_BASE (APB1PERIPH_BASE + 0x3400UL)
#define SPI2_BASE (APB1PERIPH_BASE + 0x3800UL)
#define SPI3_BASE (APB1PERIPH_BASE + 0x3C00UL)
#define I2S3ext_BASE (APB1PERIPH_BASE + 0x4000UL)
#define USART2_BASE (APB1PERIPH_BASE + 0x4400UL)
#define I2C1_BASE (APB1PERIPH_BASE + 0x5400UL)
#define I2C2_BASE (APB1PERIPH_BASE + 0x5800UL)
#define I2C3_BASE (APB1PERIPH_BASE + 0x5C00UL)
#define PWR_BASE (APB1PERIPH_BASE + 0x7000UL)

#define TIM1_BASE (APB2PERIPH_BASE + 0x0000UL)
#define USART1_BASE (APB2PERIPH_BASE + 0x1000UL)
#define USART6_BASE (APB2PERIPH_BASE + 0x1400UL)
#define ADC1_BASE (APB2PERIPH_BASE + 0x2000UL)
#define ADC1_COMMON_BASE (APB2PERIPH_BASE + 0x2300UL)
#define SDIO_BASE (APB2PERIPH_BASE + 0x2C00UL)
#define SPI1_BASE (APB2PERIPH_BASE + 0x3000UL)
#define SPI4_BASE (APB2PERIPH_BASE + 0x3400UL)
#define SYSCFG_BASE (APB2PERIPH_BASE + 0x3800UL)
#define EXTI_BASE (APB2PERIPH_BASE + 0x3C00UL)
#define TIM9_BASE (APB2PERIPH_BASE + 0x4000UL)
#define TIM10_BASE (APB2PERIPH_BASE + 0x4400UL)
#define TIM11_BASE (APB2PERIPH_BASE + 0x4800UL)
#define SPI5_BASE (APB2PERIPH_BASE + 0x5000UL)

#define GPIOA_BASE (AHB1PERIPH_BASE + 0x0000UL)
#define GPIOB_BASE (AHB1PERIPH_BASE + 0x0400UL)
#define GPIOC_BASE (AHB1PERIPH_BASE + 0x0800UL)
#define GPIOD_BASE (AHB1PERIPH_BASE + 0x0C00UL)
#define GPIOE_BASE (AHB1PERIPH_BASE + 0x1000UL)
#define GPIOH_BASE (AHB1PERIPH_BASE + 0x1C00UL)
#define CRC_BASE (AHB1PERIPH_BASE + 0x3000UL)
#define RCC_BASE (AHB1PERIPH_BASE + 0x3800UL)
#define FLASH_R_BASE (AHB1PERIPH_BASE + 0x3C00UL)
#define DMA1_BASE (AHB1PERIPH_BASE + 0x6000UL)
#define DMA2_BASE (AHB1PERIPH_BASE + 0x6400UL)
#define DMA2_Stream0_BASE (DMA2_BASE + 0x010UL)

// The part of the peripheral region that the register blocks above occupy:
// APB1, APB2 and AHB1 (RM0383 table 1). The native core reserves exactly this.
#define CHIP_PERIPH_WINDOW_BASE PERIPH_BASE
#define CHIP_PERIPH_WINDOW_SIZE static_cast<unsigned long>(MEMORY_MAP::PERIPH_LENGTH)

// The register blocks above by name, for reports on addresses.
struct CHIP_BLOCK {
  uint32_t base;
  const char* name;
};
constexpr CHIP_BLOCK CHIP_BLOCKS[] = {
    {TIM2_BASE, "TIM2"},   {TIM3_BASE, "TIM3"},     {TIM4_BASE, "TIM4"},       {TIM5_BASE, "TIM5"},
    {RTC_BASE, "RTC"},     {WWDG_BASE, "WWDG"},     {IWDG_BASE, "IWDG"},       {I2S2ext_BASE, "I2S2ext"},
    {SPI2_BASE, "SPI2"},   {SPI3_BASE, "SPI3"},     {I2S3ext_BASE, "I2S3ext"}, {USART2_BASE, "USART2"},
    {I2C1_BASE, "I2C1"},   {I2C2_BASE, "I2C2"},     {I2C3_BASE, "I2C3"},       {PWR_BASE, "PWR"},
    {TIM1_BASE, "TIM1"},   {USART1_BASE, "USART1"}, {USART6_BASE, "USART6"},   {ADC1_BASE, "ADC1"},
    {SDIO_BASE, "SDIO"},   {SPI1_BASE, "SPI1"},     {SPI4_BASE, "SPI4"},       {SYSCFG_BASE, "SYSCFG"},
    {EXTI_BASE, "EXTI"},   {TIM9_BASE, "TIM9"},     {TIM10_BASE, "TIM10"},     {TIM11_BASE, "TIM11"},
    {SPI5_BASE, "SPI5"},   {GPIOA_BASE, "GPIOA"},   {GPIOB_BASE, "GPIOB"},     {GPIOC_BASE, "GPIOC"},
    {GPIOD_BASE, "GPIOD"}, {GPIOE_BASE, "GPIOE"},   {GPIOH_BASE, "GPIOH"},     {CRC_BASE, "CRC"},
    {RCC_BASE, "RCC"},     {FLASH_R_BASE, "FLASH"}, {DMA1_BASE, "DMA1"},       {DMA2_BASE, "DMA2"},
};

#define TIM1 ((TIM_TypeDef*)TIM1_BASE)
#define TIM9 ((TIM_TypeDef*)TIM9_BASE)
#define TIM10 ((TIM_TypeDef*)TIM10_BASE)
#define TIM11 ((TIM_TypeDef*)TIM11_BASE)
#define RTC ((RTC_TypeDef*)RTC_BASE)
#define USART2 ((USART_TypeDef*)USART2_BASE)
#define I2C1 ((I2C_TypeDef*)I2C1_BASE)
#define PWR ((PWR_TypeDef*)PWR_BASE)
#define ADC1 ((ADC_TypeDef*)ADC1_BASE)
#define ADC1_COMMON ((ADC_Common_TypeDef*)ADC1_COMMON_BASE)
#define SYSCFG ((SYSCFG_TypeDef*)SYSCFG_BASE)
#define EXTI ((EXTI_TypeDef*)EXTI_BASE)
#define GPIOA ((GPIO_TypeDef*)GPIOA_BASE)
#define GPIOB ((GPIO_TypeDef*)GPIOB_BASE)
#define GPIOC ((GPIO_TypeDef*)GPIOC_BASE)
#define GPIOD ((GPIO_TypeDef*)GPIOD_BASE)
#define GPIOE ((GPIO_TypeDef*)GPIOE_BASE)
#define GPIOH ((GPIO_TypeDef*)GPIOH_BASE)
#define RCC ((RCC_TypeDef*)RCC_BASE)
#define FLASH ((FLASH_TypeDef*)FLASH_R_BASE)
#define DMA2 ((DMA_TypeDef*)DMA2_BASE)
#define DMA2_Stream0 ((DMA_Stream_TypeDef*)DMA2_Stream0_BASE)

#ifdef __cplusplus
static_assert(sizeof(GPIO_TypeDef) == 0x28, "GPIO register map");
static_assert(sizeof(RCC_TypeDef) == 0x90, "RCC register map");
static_assert(sizeof(TIM_TypeDef) == 0x54, "TIM register map");
static_assert(sizeof(ADC_TypeDef) == 0x50, "ADC register map");
static_assert(sizeof(DMA_Stream_TypeDef) == 0x18, "DMA stream register map");
static_assert(sizeof(RTC_TypeDef) == 0xA0, "RTC register map");
static_assert(sizeof(I2C_TypeDef) == 0x28, "I2C register map");
static_assert(sizeof(USART_TypeDef) == 0x1C, "USART register map");
#endif

#endif  // STM32F411XE_H
