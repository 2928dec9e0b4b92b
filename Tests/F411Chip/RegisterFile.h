// The register file that the register-level chip library runs against on
// the host: the peripheral window mapped at its real address, the core's
// system control space in a plain buffer, and a small model of the
// hardware that answers the library's waits (ready flags, the SysTick).
//
// The model runs whenever the library spins: in __NOP (one microsecond per
// call) and in __WFI (until the next SysTick), which the tests provide in
// place of the processor instructions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "stm32f4xx_hal.h"

extern "C" {
extern volatile uint32_t uwTick;
extern uint32_t uwTickPrio;
extern uint32_t f411TestSystemControlSpace[];
}

namespace f411test {

// What the parts of the chip do when the library asks them.
struct Hardware {
  bool hsiStarts = true;
  bool pllLocks = true;
  bool lseStarts = true;           // the 32.768 kHz crystal oscillates
  std::uint32_t lseStartupUs = 0;  // and needs this long to become ready
  bool rtcEntersInitMode = true;   // RTC_ISR.INITF follows INIT

  // Observations of the model.
  std::uint32_t flashLatencyAtPllSwitch = 0xFFFFFFFFU;  // FLASH_ACR.LATENCY when SYSCLK became the PLL
  std::uint64_t nowUs = 0;                              // simulated time since the test began
  std::uint32_t interruptsMasked = 0;                   // __disable_irq calls not yet undone
  std::uint32_t nvicEnabled[8] = {};                    // lines enabled through NVIC_ISERx / ICERx
};

Hardware& hardware();

// Advances the model by `us` microseconds: SysTick ticks, ready flags.
void advance(std::uint32_t us);

// Effects that writes have at once on the chip: EGR.UG raises UIF,
// BSRR sets and resets ODR bits, NVIC_ISERx / ICERx enable and disable
// lines (into Hardware::nvicEnabled).
void settle();

// Base of every test of the chip library: maps the window once per process,
// loads the reset values of RM0383 into the registers, resets the library's
// globals and the model.
class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static Hardware& hw() { return hardware(); }
};

// The core registers as the library sees them through its private header.
std::uint32_t scsWord(std::uintptr_t offset);
std::uint8_t scsByte(std::uintptr_t offset);

}  // namespace f411test
