#include "RegisterFile.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "f411_core.h"

extern "C" {
// 0xE000_E000 .. 0xE000_EFFF on the chip.
alignas(8) uint32_t f411TestSystemControlSpace[1024];
}

namespace f411test {

namespace {

// A library call that spins this long has spun blind: stop the test
// program rather than hang the test run.
constexpr std::uint64_t kSpinLimitUs = 60ULL * 1000ULL * 1000ULL;

Hardware model;
std::uint32_t usSinceTick = 0;
std::uint64_t lseOnSinceUs = 0;
bool lseWasOn = false;

void mapWindow() {
  static bool mapped = false;
  if (mapped) return;
  void* const window = mmap(reinterpret_cast<void*>(CHIP_PERIPH_WINDOW_BASE), CHIP_PERIPH_WINDOW_SIZE,
                            PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (window != reinterpret_cast<void*>(CHIP_PERIPH_WINDOW_BASE)) {
    std::fprintf(stderr, "cannot map the peripheral window at 0x%08lx: %s\n",
                 static_cast<unsigned long>(CHIP_PERIPH_WINDOW_BASE), std::strerror(errno));
    std::abort();
  }
  mapped = true;
}

// Reset values of the registers that differ from 0 (RM0383 register
// descriptions).
void loadResetValues() {
  std::memset(reinterpret_cast<void*>(CHIP_PERIPH_WINDOW_BASE), 0, CHIP_PERIPH_WINDOW_SIZE);
  std::memset(f411TestSystemControlSpace, 0, sizeof(uint32_t) * 1024);

  RCC->CR = 0x00000083U;       // HSION, HSIRDY, HSITRIM 16
  RCC->PLLCFGR = 0x24003010U;  // PLLQ 4, PLLN 192, PLLM 16, bit 29 reserved set
  RCC->CSR = 0x0E000000U;      // reset flags
  PWR->CR = 0x00008000U;       // VOS scale 2
  // PA13..PA15 and PB3, PB4 start with their debug functions.
  GPIOA->MODER = 0xA8000000U;
  GPIOA->OSPEEDR = 0x0C000000U;
  GPIOA->PUPDR = 0x64000000U;
  GPIOB->MODER = 0x00000280U;
  GPIOB->OSPEEDR = 0x000000C0U;
  GPIOB->PUPDR = 0x00000100U;
  USART2->SR = 0x000000C0U;
  RTC->DR = 0x00002101U;
  RTC->ISR = 0x00000007U;
  RTC->PRER = 0x007F00FFU;
  SCB->AIRCR = 0xFA050000U;
}

void answerReadyFlags() {
  Hardware& hw = model;
  // Oscillators and PLL: ready when on (and able to start).
  const uint32_t cr = RCC->CR;
  const bool hsiReady = (cr & 0x1U) != 0U && hw.hsiStarts;
  const bool pllReady = (cr & (1U << 24)) != 0U && hw.pllLocks;
  RCC->CR = (cr & ~((1U << 1) | (1U << 25))) | (hsiReady ? 1U << 1 : 0U) | (pllReady ? 1U << 25 : 0U);

  const uint32_t csr = RCC->CSR;
  RCC->CSR = (csr & ~(1U << 1)) | ((csr & 1U) != 0U ? 1U << 1 : 0U);

  const uint32_t bdcr = RCC->BDCR;
  const bool lseOn = (bdcr & 1U) != 0U;
  if (lseOn && !lseWasOn) lseOnSinceUs = hw.nowUs;
  lseWasOn = lseOn;
  const bool lseReady = lseOn && hw.lseStarts && hw.nowUs - lseOnSinceUs >= hw.lseStartupUs;
  RCC->BDCR = (bdcr & ~(1U << 1)) | (lseReady ? 1U << 1 : 0U);

  // The system clock switches once its new source is ready.
  const uint32_t cfgr = RCC->CFGR;
  const uint32_t sw = cfgr & 0x3U;
  const uint32_t sws = (cfgr >> 2) & 0x3U;
  const bool sourceReady = (sw == 0U && hsiReady) || (sw == 2U && pllReady);
  if (sw != sws && sourceReady) {
    RCC->CFGR = (cfgr & ~(0x3U << 2)) | (sw << 2);
    if (sw == 2U) hw.flashLatencyAtPllSwitch = FLASH->ACR & 0xFU;
  }

  // RTC: initialisation mode follows INIT; the shadow registers resynchronise.
  const uint32_t isr = RTC->ISR;
  const bool init = (isr & (1U << 7)) != 0U && hw.rtcEntersInitMode;
  RTC->ISR = (isr & ~(1U << 6)) | (init ? 1U << 6 : 0U) | (init ? 0U : 1U << 5);
}

}  // namespace

Hardware& hardware() {
  return model;
}

void advance(std::uint32_t us) {
  for (std::uint32_t i = 0; i < us; ++i) {
    model.nowUs += 1;
    if (model.nowUs > kSpinLimitUs) {
      std::fprintf(stderr, "the chip library has spun for 60 s of simulated time: a wait without a bound\n");
      std::abort();
    }
    // SysTick, enabled with its interrupt: one tick per millisecond.
    if ((SysTick->CTRL & 0x3U) == 0x3U && ++usSinceTick >= 1000U) {
      usSinceTick = 0;
      HAL_IncTick();
    }
  }
  answerReadyFlags();
}

void settle() {
  for (TIM_TypeDef* tim : {TIM1, TIM9, TIM10, TIM11}) {
    if ((tim->EGR & 0x1U) != 0U) {
      tim->EGR = 0U;
      tim->SR |= 0x1U;
    }
  }
  for (int i = 0; i < 8; ++i) {
    model.nvicEnabled[i] = (model.nvicEnabled[i] | NVIC->ISER[i]) & ~NVIC->ICER[i];
    NVIC->ISER[i] = 0U;
    NVIC->ICER[i] = 0U;
  }
  for (GPIO_TypeDef* port : {GPIOA, GPIOB, GPIOC, GPIOH}) {
    const uint32_t bsrr = port->BSRR;
    port->ODR = (port->ODR & ~(bsrr >> 16)) | (bsrr & 0xFFFFU);
    port->BSRR = 0U;
  }
  answerReadyFlags();
}

void ChipTest::SetUp() {
  mapWindow();
  loadResetValues();
  model = Hardware{};
  usSinceTick = 0;
  lseOnSinceUs = 0;
  lseWasOn = false;
  uwTick = 0;
  uwTickPrio = 1U << __NVIC_PRIO_BITS;
  SystemCoreClock = 16000000U;
}

std::uint32_t scsWord(std::uintptr_t offset) {
  return f411TestSystemControlSpace[offset / 4U];
}

std::uint8_t scsByte(std::uintptr_t offset) {
  return reinterpret_cast<const std::uint8_t*>(f411TestSystemControlSpace)[offset];
}

}  // namespace f411test

// The processor instructions, as the hardware model sees them.
extern "C" {

void __NOP(void) {
  f411test::advance(1);
}

// Sleeps until the next SysTick interrupt.
void __WFI(void) {
  const uint32_t tick = uwTick;
  while (uwTick == tick) f411test::advance(1);
}

void __disable_irq(void) {
  ++f411test::hardware().interruptsMasked;
}

void __enable_irq(void) {
  --f411test::hardware().interruptsMasked;
}

void CHIP_DSB(void) {}

void CHIP_ISB(void) {}

}  // extern "C"
