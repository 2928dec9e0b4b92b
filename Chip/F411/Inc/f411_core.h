// The Cortex-M4 core's system control space, private to the register-level
// chip library: SysTick, NVIC and the system control block (PM0214, the
// STM32F4 Cortex-M4 programming manual, chapter 4). Firmware code reaches
// them only through chip-library calls, so that the same firmware objects
// run unchanged wherever the library does. The register maps, addresses and
// fields are in f411_core_fields.h; this header adds the blocks' pointers.
#ifndef F411_CORE_H
#define F411_CORE_H

#include <stdint.h>

#include "f411_core_fields.h"
#include "stm32f411xe.h"

#define SysTick ((SysTick_TypeDef*)SysTick_BASE)
#define NVIC ((NVIC_TypeDef*)NVIC_BASE)
#define SCB ((SCB_TypeDef*)SCB_BASE)

// Barriers that make a system-control write take effect before the next
// instruction (PM0214 3.10.3 DSB, 3.10.4 ISB). Assembly on the chip,
// provided by the processor core in host builds.
extern "C" void CHIP_DSB(void);
extern "C" void CHIP_ISB(void);

#endif  // F411_CORE_H
