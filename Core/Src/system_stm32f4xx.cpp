// System start-up: the core clock variable and the reset-time set-up that
// Reset_Handler runs before main. The clock tree stays as the reset leaves it
// (HSI, 16 MHz) until SystemClock_Config switches it; the vector table stays
// at the start of flash.
#include "system_stm32f4xx.h"

#include "stm32f4xx_hal.h"

namespace {

// RCC_CFGR and RCC_PLLCFGR fields (RM0383 6.3.2, 6.3.3).
namespace RCC_CFGR {
constexpr uint32_t SWS_Pos = 2;
constexpr uint32_t SWS_Msk = 0x3U << SWS_Pos;
constexpr uint32_t SWS_HSE = 0x1U << SWS_Pos;
constexpr uint32_t SWS_PLL = 0x2U << SWS_Pos;
constexpr uint32_t HPRE_Pos = 4;
constexpr uint32_t HPRE_Msk = 0xFU << HPRE_Pos;
}  // namespace RCC_CFGR

namespace RCC_PLLCFGR {
constexpr uint32_t PLLM_Msk = 0x3FU;
constexpr uint32_t PLLN_Pos = 6;
constexpr uint32_t PLLN_Msk = 0x1FFU << PLLN_Pos;
constexpr uint32_t PLLP_Pos = 16;
constexpr uint32_t PLLP_Msk = 0x3U << PLLP_Pos;
constexpr uint32_t PLLSRC = 1U << 22;
}  // namespace RCC_PLLCFGR

}  // namespace

extern "C" {

// HCLK after reset: the internal 16 MHz oscillator, undivided (RM0383 6.2).
uint32_t SystemCoreClock = 16000000U;

// Right shifts for the AHB prescaler codes HPRE 0..15 and the APB prescaler
// codes PPREx 0..7 (RM0383 6.3.3: 0xxx undivided, 1000 /2 .. 1111 /512;
// 0xx undivided, 100 /2 .. 111 /16).
const uint8_t AHBPrescTable[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
const uint8_t APBPrescTable[8] = {0, 0, 0, 0, 1, 2, 3, 4};

// Full access to coprocessors 10 and 11, the FPU: the firmware is built for
// hardware floating point, and the first FP instruction would fault without
// it. Nothing else: the clocks are the chip library's business.
void SystemInit(void) {
  SCB_GrantFpuAccess();
}

// Recomputes HCLK from the clock registers: SYSCLK from the source that
// RCC_CFGR.SWS reports, divided by the AHB prescaler.
void SystemCoreClockUpdate(void) {
  const uint32_t cfgr = RCC->CFGR;
  uint32_t sysclk = HSI_VALUE;
  switch (cfgr & RCC_CFGR::SWS_Msk) {
    case RCC_CFGR::SWS_HSE:
      sysclk = HSE_VALUE;
      break;
    case RCC_CFGR::SWS_PLL: {
      // f(VCO) = f(PLL input) / PLLM * PLLN; SYSCLK = f(VCO) / PLLP, with
      // PLLP coded 0..3 for 2, 4, 6, 8 (RM0383 6.3.2).
      const uint32_t pllcfgr = RCC->PLLCFGR;
      const uint32_t input = (pllcfgr & RCC_PLLCFGR::PLLSRC) != 0 ? HSE_VALUE : HSI_VALUE;
      const uint32_t m = pllcfgr & RCC_PLLCFGR::PLLM_Msk;
      const uint32_t n = (pllcfgr & RCC_PLLCFGR::PLLN_Msk) >> RCC_PLLCFGR::PLLN_Pos;
      const uint32_t p = (((pllcfgr & RCC_PLLCFGR::PLLP_Msk) >> RCC_PLLCFGR::PLLP_Pos) + 1U) * 2U;
      // PLLM 0 and 1 are invalid settings; leave the clock at the HSI value
      // rather than divide by zero.
      if (m >= 2U) {
        sysclk = static_cast<uint32_t>(static_cast<uint64_t>(input) * n / m / p);
      }
      break;
    }
    default:
      break;
  }
  SystemCoreClock = sysclk >> AHBPrescTable[(cfgr & RCC_CFGR::HPRE_Msk) >> RCC_CFGR::HPRE_Pos];
}

}  // extern "C"
