// The Cortex-M4 core's system control space, private to the register-level
// chip library: SysTick, NVIC and the system control block (PM0214, the
// STM32F4 Cortex-M4 programming manual, chapter 4). Firmware code reaches
// them only through chip-library calls, so that the same firmware objects
// run on the virtual chip, where this region is not mapped.
//
// The host tests compile the library with CHIP_TEST_SCS naming a plain
// buffer of 4 KiB that stands in for 0xE000_E000..0xE000_EFFF.
#ifndef F411_CORE_H
#define F411_CORE_H

#include <stdint.h>

#include "stm32f411xe.h"

#ifdef CHIP_TEST_SCS
extern "C" uint32_t CHIP_TEST_SCS[];
#define SCS_BASE (reinterpret_cast<uintptr_t>(CHIP_TEST_SCS))
#else
#define SCS_BASE 0xE000E000UL
#endif

// SysTick (PM0214 4.5): STK_CTRL, STK_LOAD, STK_VAL, STK_CALIB.
typedef struct {
  CHIP_IO uint32_t CTRL;   // 0x00
  CHIP_IO uint32_t LOAD;   // 0x04
  CHIP_IO uint32_t VAL;    // 0x08
  CHIP_IO uint32_t CALIB;  // 0x0C
} SysTick_TypeDef;

// NVIC (PM0214 4.3): NVIC_ISERx, NVIC_ICERx, NVIC_ISPRx, NVIC_ICPRx,
// NVIC_IABRx, NVIC_IPRx (byte-accessible), STIR.
typedef struct {
  CHIP_IO uint32_t ISER[8];  // 0x000
  uint32_t RESERVED0[24];
  CHIP_IO uint32_t ICER[8];  // 0x080
  uint32_t RESERVED1[24];
  CHIP_IO uint32_t ISPR[8];  // 0x100
  uint32_t RESERVED2[24];
  CHIP_IO uint32_t ICPR[8];  // 0x180
  uint32_t RESERVED3[24];
  CHIP_IO uint32_t IABR[8];  // 0x200
  uint32_t RESERVED4[56];
  CHIP_IO uint8_t IP[240];  // 0x300, one byte per interrupt
  uint32_t RESERVED5[644];
  CHIP_IO uint32_t STIR;  // 0xE00
} NVIC_TypeDef;

// System control block (PM0214 4.4), with CPACR (PM0214 4.6.1).
typedef struct {
  CHIP_IO uint32_t CPUID;   // 0x00
  CHIP_IO uint32_t ICSR;    // 0x04
  CHIP_IO uint32_t VTOR;    // 0x08
  CHIP_IO uint32_t AIRCR;   // 0x0C
  CHIP_IO uint32_t SCR;     // 0x10
  CHIP_IO uint32_t CCR;     // 0x14
  CHIP_IO uint8_t SHP[12];  // 0x18: SHPR1..SHPR3, one byte per exception 4..15
  CHIP_IO uint32_t SHCSR;   // 0x24
  CHIP_IO uint32_t CFSR;    // 0x28
  CHIP_IO uint32_t HFSR;    // 0x2C
  uint32_t RESERVED0;       // 0x30 (DFSR, debug only)
  CHIP_IO uint32_t MMFAR;   // 0x34
  CHIP_IO uint32_t BFAR;    // 0x38
  CHIP_IO uint32_t AFSR;    // 0x3C
  uint32_t RESERVED1[18];   // 0x40 .. 0x87 (feature registers)
  CHIP_IO uint32_t CPACR;   // 0x88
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
// provided by the tests on the host.
extern "C" void CHIP_DSB(void);
extern "C" void CHIP_ISB(void);

#endif  // F411_CORE_H
