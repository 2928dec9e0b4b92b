// The STM32F411RE's memories and register regions (RM0383 2.3, "Memory
// map"; the datasheet's 512 KiB of flash and 128 KiB of SRAM; PM0214 2.2,
// the Cortex-M4's private peripheral bus). The linker script keeps its own
// copy of the memories' figures; the build checks it against this header.
#ifndef F411_MEMORY_H
#define F411_MEMORY_H

#include <stdint.h>

namespace MEMORY_MAP {
constexpr uint32_t FLASH_ORIGIN = 0x08000000U;
constexpr uint32_t FLASH_LENGTH = 512U * 1024U;
// Booting from main flash maps it at 0 as well (RM0383 2.4).
constexpr uint32_t FLASH_ALIAS_ORIGIN = 0x00000000U;
constexpr uint32_t SRAM_ORIGIN = 0x20000000U;
constexpr uint32_t SRAM_LENGTH = 128U * 1024U;
// APB1, APB2 and AHB1: every register block of the chip's peripherals
// (RM0383 table 1).
constexpr uint32_t PERIPH_ORIGIN = 0x40000000U;
constexpr uint32_t PERIPH_LENGTH = 0x00080000U;
// The core's private peripheral bus, and in it the system control space
// (SysTick, NVIC, SCB, FPU).
constexpr uint32_t PPB_ORIGIN = 0xE0000000U;
constexpr uint32_t PPB_LENGTH = 0x00100000U;
constexpr uint32_t SCS_ORIGIN = 0xE000E000U;
constexpr uint32_t SCS_LENGTH = 0x00001000U;
}  // namespace MEMORY_MAP

#endif
