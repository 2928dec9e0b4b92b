// The Cortex-M4 core's system control space without the pointers to its
// blocks: the register maps of SysTick, the NVIC, the system control block
// and the FPU, their addresses and their fields (PM0214 chapter 4). The
// chip library reaches the blocks through f411_core.h; the chip model takes
// the same facts from here.
#ifndef F411_CORE_FIELDS_H
#define F411_CORE_FIELDS_H

#include <stdint.h>

#include "chip_register.h"
#include "f411_memory.h"

#define SCS_BASE static_cast<unsigned long>(MEMORY_MAP::SCS_ORIGIN)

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

// The system control space's registers before SysTick: the interrupt
// controller type and the auxiliary control register (PM0214 4.4, table 50).
typedef struct {
  uint32_t RESERVED0;  // 0x00
  chip_reg32_t ICTR;   // 0x04
  chip_reg32_t ACTLR;  // 0x08
} SCnSCB_TypeDef;

static_assert(sizeof(SCnSCB_TypeDef) == 0x0C, "SCnSCB register map");

#define SCnSCB_BASE SCS_BASE

// The FPU's context registers (PM0214 4.6).
typedef struct {
  chip_reg32_t FPCCR;   // 0x00
  chip_reg32_t FPCAR;   // 0x04
  chip_reg32_t FPDSCR;  // 0x08
} FPU_TypeDef;

static_assert(sizeof(FPU_TypeDef) == 0x0C, "FPU register map");

#define FPU_BASE (SCS_BASE + 0x0F34UL)

namespace STK_CTRL {
constexpr uint32_t ENABLE = 1U << 0;
constexpr uint32_t TICKINT = 1U << 1;
constexpr uint32_t CLKSOURCE = 1U << 2;  // 1: processor clock (AHB), 0: AHB / 8
constexpr uint32_t COUNTFLAG = 1U << 16;
}  // namespace STK_CTRL

namespace STK_LOAD {
constexpr uint32_t RELOAD_Msk = 0x00FFFFFFU;
}  // namespace STK_LOAD

// Read-only. NOREF reads 0 (the HCLK / 8 reference exists), SKEW reads 1;
// TENMS is 12500 on this chip: 1 ms of HCLK / 8 at the top 100 MHz
// (RM0383, "SysTick calibration value register"; PM0214 4.5.4).
namespace STK_CALIB {
constexpr uint32_t NOREF = 1U << 31;
constexpr uint32_t SKEW = 1U << 30;
constexpr uint32_t TENMS_Msk = 0x00FFFFFFU;
constexpr uint32_t kResetValue = SKEW | 12500U;
}  // namespace STK_CALIB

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
// Reads return this in the VECTKEY field.
constexpr uint32_t VECTKEYSTAT = 0xFA05U << VECTKEY_Pos;
}  // namespace SCB_AIRCR

namespace SCB_SCR {
constexpr uint32_t SLEEPONEXIT = 1U << 1;
constexpr uint32_t SLEEPDEEP = 1U << 2;
constexpr uint32_t SEVONPEND = 1U << 4;
}  // namespace SCB_SCR

namespace SCB_CCR {
constexpr uint32_t NONBASETHRDENA = 1U << 0;
constexpr uint32_t USERSETMPEND = 1U << 1;
constexpr uint32_t UNALIGN_TRP = 1U << 3;
constexpr uint32_t DIV_0_TRP = 1U << 4;
constexpr uint32_t BFHFNMIGN = 1U << 8;
constexpr uint32_t STKALIGN = 1U << 9;
constexpr uint32_t WRITABLE_Msk =
    NONBASETHRDENA | USERSETMPEND | UNALIGN_TRP | DIV_0_TRP | BFHFNMIGN | STKALIGN;
constexpr uint32_t RESET_VALUE = STKALIGN;  // PM0214 4.4.7
}  // namespace SCB_CCR

namespace SCB_SHCSR {
constexpr uint32_t MEMFAULTACT = 1U << 0;
constexpr uint32_t BUSFAULTACT = 1U << 1;
constexpr uint32_t USGFAULTACT = 1U << 3;
constexpr uint32_t SVCALLACT = 1U << 7;
constexpr uint32_t MONITORACT = 1U << 8;
constexpr uint32_t PENDSVACT = 1U << 10;
constexpr uint32_t SYSTICKACT = 1U << 11;
constexpr uint32_t MEMFAULTENA = 1U << 16;
constexpr uint32_t BUSFAULTENA = 1U << 17;
constexpr uint32_t USGFAULTENA = 1U << 18;
}  // namespace SCB_SHCSR

namespace SCB_CPACR {
// CP10 and CP11 together control the FPU; 0b11 each is full access.
constexpr uint32_t CP10_Pos = 20;
constexpr uint32_t CP11_Pos = 22;
constexpr uint32_t CP10_Msk = 0x3U << CP10_Pos;
constexpr uint32_t CP11_Msk = 0x3U << CP11_Pos;
constexpr uint32_t CP10_FULL = 0x3U << CP10_Pos;
constexpr uint32_t CP11_FULL = 0x3U << CP11_Pos;
}  // namespace SCB_CPACR

// The FPU's context control (PM0214 4.6): FPCCR, FPCAR, FPDSCR.
namespace FPU_FPCCR {
constexpr uint32_t LSPEN = 1U << 30;
constexpr uint32_t ASPEN = 1U << 31;
constexpr uint32_t RESET_VALUE = ASPEN | LSPEN;  // PM0214 4.6.2
}  // namespace FPU_FPCCR

namespace FPU_FPCAR {
constexpr uint32_t ADDRESS_Msk = 0xFFFFFFF8U;
}  // namespace FPU_FPCAR

namespace FPU_FPDSCR {
constexpr uint32_t RMode_Msk = 0x3U << 22;
constexpr uint32_t FZ = 1U << 24;
constexpr uint32_t DN = 1U << 25;
constexpr uint32_t AHP = 1U << 26;
}  // namespace FPU_FPDSCR

namespace SCnSCB_ICTR {
constexpr uint32_t INTLINESNUM_Msk = 0xFU;  // (lines / 32) - 1
}  // namespace SCnSCB_ICTR

namespace SCnSCB_ACTLR {
constexpr uint32_t DISMCYCINT = 1U << 0;
constexpr uint32_t DISDEFWBUF = 1U << 1;
constexpr uint32_t DISFOLD = 1U << 2;
constexpr uint32_t DISFPCA = 1U << 8;
constexpr uint32_t DISOOFP = 1U << 9;
constexpr uint32_t WRITABLE_Msk = DISMCYCINT | DISDEFWBUF | DISFOLD | DISFPCA | DISOOFP;  // PM0214 4.4.2
}  // namespace SCnSCB_ACTLR

// NVIC_IPRx: one byte per interrupt, of which the STM32F4 implements the
// upper four bits (PM0214 4.3.7); BASEPRI likewise (PM0214 2.1.3).
namespace NVIC_IPR {
constexpr uint32_t PRI_Msk = 0xF0U;
}  // namespace NVIC_IPR

namespace CORE_BASEPRI {
constexpr uint32_t BASEPRI_Msk = 0xF0U;
}  // namespace CORE_BASEPRI

namespace NVIC_STIR {
constexpr uint32_t INTID_Msk = 0x1FFU;
}  // namespace NVIC_STIR

namespace SCB_CPUID {
constexpr uint32_t CORTEX_M4_R0P1 = 0x410FC241U;  // PM0214 4.4.1
}  // namespace SCB_CPUID

namespace SCB_ICSR {
constexpr uint32_t VECTACTIVE_Msk = 0x1FFU;
constexpr uint32_t RETTOBASE = 1U << 11;
constexpr uint32_t VECTPENDING_Pos = 12;
constexpr uint32_t VECTPENDING_Msk = 0x7FU << VECTPENDING_Pos;
constexpr uint32_t ISRPENDING = 1U << 22;
constexpr uint32_t PENDSTCLR = 1U << 25;
constexpr uint32_t PENDSTSET = 1U << 26;
constexpr uint32_t PENDSVCLR = 1U << 27;
constexpr uint32_t PENDSVSET = 1U << 28;
constexpr uint32_t NMIPENDSET = 1U << 31;
}  // namespace SCB_ICSR

namespace SCB_VTOR {
constexpr uint32_t TBLOFF_Msk = 0x3FFFFE00U;  // bits 29:9 (PM0214 4.4.4)
}  // namespace SCB_VTOR

#endif  // F411_CORE_FIELDS_H
