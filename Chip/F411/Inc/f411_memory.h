// The STM32F411RE's memories (RM0383 2.3, "Memory map"; the datasheet's
// 512 KiB of flash and 128 KiB of SRAM). The linker script keeps its own
// copy of these figures; the build checks it against this header.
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
}  // namespace MEMORY_MAP

#endif
