// The Cortex-M4 core's system control space, private to the register-level
// chip library: SysTick, NVIC and the system control block (PM0214, the
// STM32F4 Cortex-M4 programming manual, chapter 4). Firmware code reaches
// them only through chip-library calls, so that the same firmware objects
// run unchanged wherever the library does.
#ifndef F411_CORE_H
#define F411_CORE_H

#include <stdint.h>

#include "stm32f411xe.h"

#define SCS_BASE 0xE000E000UL

// SysTick (PM0214 4.5): STK_CTRL, STK_LOAD, STK_VAL, STK_CALIB.
typedef struct {
  chip_reg32_t CTRL;   // 0x00
  chip_reg32_t LOAD;   // 0x04
  chip_reg32_t VAL;    // 0x08
  chip_reg32_t CALIB;  // 0x0C
} SysTick_TypeDef;

// NVIC (PM0214 4.3): NVIC_ISERx, NVIC_ICERx, NVIC_ISPRx, NVIC_ICPRx,
// NVIC_IABRx, NVIC_IPRx (byte-accessible), STIR.
typedef struct {
  chip_reg32_t ISER[8];  // 0x000
  uint32_t RESERVED0[24];
  chip_reg32_t ICER[8];  // 0x080
  uint32_t RESERVED1[24];
  chip_reg32_t ISPR[8];  // 0x100
  uint32_t RESERVED2[24];
  chip_reg32_t ICPR[8];  // 0x180
  uint32_t RESERVED3[24];
  chip_reg32_t IABR[8];  // 0x200
  uint32_t RESERVED4[56];
  chip_reg8_t IP[240];  // 0x300, one byte per interrupt
  uint32_t RESERVED5[644];
  chip_reg32_t STIR;  // 0xE00
} NVIC_TypeDef;

// System control block (PM0214 4.4), with CPACR (PM0214 4.6.1).
typedef struct {
  chip_reg32_t CPUID;      // 0x00
  chip_reg32_t ICSR;       // 0x04
  chip_reg32_t VTOR;       // 0x08
  chip_reg32_t AIRCR;      // 0x0C
  chip_reg32_t SCR;        // 0x10
  chip_reg32_t CCR;        // 0x14
  chip_reg8_t SHP[12];     // 0x18: SHPR1..SHPR3, one byte per exception 4..15
  chip_reg32_t SHCSR;      // 0x24
  chip_reg32_t CFSR;       // 0x28
  chip_reg32_t HFSR;       // 0x2C
  uint32_t RESERVED0;      // 0x30 (DFSR, debug only)
  chip_reg32_t MMFAR;      // 0x34
  chip_reg32_t BFAR;       // 0x38
  chip_reg32_t AFSR;       // 0x3C
  uint32_t RESERVED1[18];  // 0x40 .. 0x87 (feature registers)
  chip_reg32_t CPACR;      // 0x88
} SCB_TypeDef;

static_assert(sizeof(SysTick_TypeDef) == 0x10, "SysTick register map");
static_assert(sizeof(NVIC_TypeDef) == 0xE04, "NVIC register map");
static_assert(sizeof(SCB_TypeDef) == 0x8C, "SCB register map");

#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)

#define SysTick ((SysTick_TypeDef*)SysTick_BASE)
#define NVIC ((NVIC_TypeDef*)NVIC_BASE)
#define SCB ((SCB_TypeDef*)SCB_BASE)

namespace STK_CTRL {
constexpr uint32_t ENABLE = 1U << 0;
constexpr uint32_t TICKINT = 1U << 1;
constexpr uint32_t CLKSOURCE = 1U << 2;  // 1: processor clock (AHB), 0: AHB / 8
constexpr uint32_t COUNTFLAG = 1U << 16;
}  // namespace STK_CTRL

namespace STK_LOAD {
constexpr uint32_t RELOAD_Msk = 0x00FFFFFFU;
}  // namespace STK_LOAD

namespace SCB_AIRCR {
constexpr uint32_t VECTRESET = 1U << 0;
constexpr uint32_t VECTCLRACTIVE = 1U << 1;
constexpr uint32_t SYSRESETREQ = 1U << 2;
constexpr uint32_t PRIGROUP_Pos = 8;
constexpr uint32_t PRIGROUP_Msk = 0x7U << PRIGROUP_Pos;
constexpr uint32_t VECTKEY_Pos = 16;
constexpr uint32_t VECTKEY_Msk = 0xFFFFU << VECTKEY_Pos;
// Writes are ignored unless VECTKEY holds this key (PM0214 4.4.5).
constexpr uint32_t VECTKEY = 0x05FAU << VECTKEY_Pos;
}  // namespace SCB_AIRCR

namespace SCB_CPACR {
// CP10 and CP11 together control the FPU; 0b11 each is full access.
constexpr uint32_t CP10_Pos = 20;
constexpr uint32_t CP11_Pos = 22;
constexpr uint32_t CP10_FULL = 0x3U << CP10_Pos;
constexpr uint32_t CP11_FULL = 0x3U << CP11_Pos;
}  // namespace SCB_CPACR

// Barriers that make a system-control write take effect before the next
// instruction (PM0214 3.10.3 DSB, 3.10.4 ISB). Assembly on the chip,
// provided by the processor core in host builds.
extern "C" void CHIP_DSB(void);
extern "C" void CHIP_ISB(void);

#endif  // F411_CORE_H
