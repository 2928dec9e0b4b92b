// The STM32F411RE's address space as the emulator maps it (RM0383 2.3,
// "Memory map"; PM0214 2.2, the Cortex-M4 private peripheral bus), and the
// unit of virtual time the emulator keeps.
#pragma once

#include <cstdint>

#include "f411_memory.h"

namespace soc {

// Virtual time since power-on in picoseconds: exact for both core clocks
// the board uses (16 MHz: 62,500 ps per cycle; 100 MHz: 10,000 ps).
using Ps = std::uint64_t;
inline constexpr Ps kPsPerUs = 1'000'000;
inline constexpr Ps kPsPerMs = 1'000'000'000;
inline constexpr Ps kPsPerSecond = 1'000'000'000'000;
inline constexpr Ps kNever = ~Ps{0};

struct Region {
  std::uint32_t base;
  std::uint32_t size;

  constexpr std::uint32_t end() const { return base + size; }  // one past the last byte
  constexpr bool contains(std::uint32_t address) const { return address - base < size; }
  // The whole range [address, address + length) lies inside.
  constexpr bool contains(std::uint32_t address, std::uint64_t length) const {
    return address >= base && std::uint64_t{address} + length <= std::uint64_t{base} + size;
  }
};

inline constexpr Region kFlash{MEMORY_MAP::FLASH_ORIGIN, MEMORY_MAP::FLASH_LENGTH};
// Booting from main flash maps it at 0 as well (RM0383 2.4).
inline constexpr Region kFlashAlias{MEMORY_MAP::FLASH_ALIAS_ORIGIN, MEMORY_MAP::FLASH_LENGTH};
inline constexpr Region kSram{MEMORY_MAP::SRAM_ORIGIN, MEMORY_MAP::SRAM_LENGTH};
// APB1, APB2 and AHB1: every register block the chip's peripherals have.
inline constexpr Region kPeripherals{MEMORY_MAP::PERIPH_ORIGIN, MEMORY_MAP::PERIPH_LENGTH};
// The core's private peripheral bus, and its system control space (SysTick,
// NVIC, SCB, FPU).
inline constexpr Region kPrivatePeripherals{MEMORY_MAP::PPB_ORIGIN, MEMORY_MAP::PPB_LENGTH};
inline constexpr Region kSystemControlSpace{MEMORY_MAP::SCS_ORIGIN, MEMORY_MAP::SCS_LENGTH};

// Peripheral blocks are 1 KiB apart at least (RM0383 table 1).
inline constexpr std::uint32_t kPeripheralBlockSize = 0x400U;

}  // namespace soc
