// General-purpose I/O (RM0383 chapter 8), with the external interrupt lines
// of the pins (SYSCFG_EXTICRx, RM0383 7.2.3 to 7.2.6; EXTI, chapter 10).
#include "stm32f4xx_hal.h"

#include "f411_gpio.h"

namespace {

// Fields of the GPIO_InitTypeDef Mode code (see the API header).
constexpr uint32_t kModeModer_Msk = 0x3U;
constexpr uint32_t kModeOpenDrain = 0x10U;
constexpr uint32_t kModeExtiIt = 1U << 16;
constexpr uint32_t kModeExtiEvent = 1U << 17;
constexpr uint32_t kModeRising = 1U << 20;
constexpr uint32_t kModeFalling = 1U << 21;

constexpr uint32_t kModerOutput = 0x1U;
constexpr uint32_t kModerAlternate = 0x2U;

constexpr uint32_t kPinCount = 16;

// The SYSCFG_EXTICR code of a port, from its place in the AHB1 map (one
// port every 0x400 bytes from GPIOA, RM0383 table 1): PA 0 .. PE 4, PH 7.
uint32_t portCode(const GPIO_TypeDef* port) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(port) - GPIOA_BASE) / 0x400U);
}

// The masks and values of one register, gathered over all pins of a call
// and then written with one read-modify-write.
struct Field {
  uint32_t mask = 0;
  uint32_t value = 0;
  void put(uint32_t shift, uint32_t fieldMask, uint32_t fieldValue) {
    mask |= fieldMask << shift;
    value |= (fieldValue & fieldMask) << shift;
  }
  void writeTo(chip_reg32_t& reg) const {
    if (mask != 0U) reg = (reg & ~mask) | value;
  }
};

void configureExtiLines(GPIO_TypeDef* port, uint32_t pins, uint32_t mode) {
  // SYSCFG's clock, so that EXTICR takes the write (RM0383 7.2).
  __HAL_RCC_SYSCFG_CLK_ENABLE();
  Field exticr[4];
  for (uint32_t pin = 0; pin < kPinCount; ++pin) {
    if ((pins & (1U << pin)) != 0U)
      exticr[pin / 4U].put((pin % 4U) * 4U, SYSCFG_EXTICR::EXTI_Msk, portCode(port));
  }
  for (uint32_t i = 0; i < 4U; ++i) exticr[i].writeTo(SYSCFG->EXTICR[i]);

  // Edges first, then the masks, so that the line never runs unconfigured.
  EXTI->RTSR = (EXTI->RTSR & ~pins) | ((mode & kModeRising) != 0U ? pins : 0U);
  EXTI->FTSR = (EXTI->FTSR & ~pins) | ((mode & kModeFalling) != 0U ? pins : 0U);
  EXTI->EMR = (EXTI->EMR & ~pins) | ((mode & kModeExtiEvent) != 0U ? pins : 0U);
  EXTI->IMR = (EXTI->IMR & ~pins) | ((mode & kModeExtiIt) != 0U ? pins : 0U);
}

}  // namespace

extern "C" {

// Configures every pin of GPIO_Init->Pin alike. Speed, output type, pull
// and alternate function are in place before MODER switches the pins, so a
// pin never drives with a stale set-up (RM0383 8.3).
void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init) {
  if (GPIOx == nullptr || GPIO_Init == nullptr) return;
  const uint32_t pins = GPIO_Init->Pin & 0xFFFFU;
  const uint32_t mode = GPIO_Init->Mode;
  const uint32_t moder = mode & kModeModer_Msk;
  const bool drives = moder == kModerOutput || moder == kModerAlternate;

  Field speed, type, pull, alternate[2], modes;
  for (uint32_t pin = 0; pin < kPinCount; ++pin) {
    if ((pins & (1U << pin)) == 0U) continue;
    if (drives) {
      speed.put(pin * 2U, GPIOx_OSPEEDR::OSPEEDR_Msk, GPIO_Init->Speed);
      type.put(pin, 0x1U, (mode & kModeOpenDrain) != 0U ? 1U : 0U);
    }
    pull.put(pin * 2U, GPIOx_PUPDR::PUPDR_Msk, GPIO_Init->Pull);
    if (moder == kModerAlternate)
      alternate[pin / 8U].put((pin % 8U) * 4U, GPIOx_AFR::AFR_Msk, GPIO_Init->Alternate);
    modes.put(pin * 2U, GPIOx_MODER::MODER_Msk, moder);
  }
  speed.writeTo(GPIOx->OSPEEDR);
  type.writeTo(GPIOx->OTYPER);
  pull.writeTo(GPIOx->PUPDR);
  alternate[0].writeTo(GPIOx->AFR[0]);
  alternate[1].writeTo(GPIOx->AFR[1]);
  modes.writeTo(GPIOx->MODER);

  if ((mode & (kModeExtiIt | kModeExtiEvent)) != 0U) configureExtiLines(GPIOx, pins, mode);
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  return (GPIOx->IDR & GPIO_Pin) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

// Through BSRR: one store, no read-modify-write of ODR that an interrupt
// writing other pins of the port could undo (RM0383 8.4.7).
void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  GPIOx->BSRR = PinState != GPIO_PIN_RESET ? static_cast<uint32_t>(GPIO_Pin)
                                           : static_cast<uint32_t>(GPIO_Pin) << GPIOx_BSRR::BR_Pos;
}

}  // extern "C"
