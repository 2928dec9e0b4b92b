/*
 * Builds the display names of exceptions and of their handlers once, on first use, and then serves
 * them from fixed buffers. The sixteen core exceptions come from a short list, and the device
 * interrupts from the table of IRQ names placed by exceptionOf. Both lookups return pointers into
 * the same static table, so callers need not free or copy the text.
 */
#include "ExceptionNames.h"

#include <array>
#include <cstdio>

#include "Nvic.h"

namespace vchip {

namespace {

// Device interrupts by IRQ number; null marks a reserved position.
constexpr std::array<const char*, kDeviceIrqCount> kIrqNames = {
    "WWDG",          "PVD",           "TAMP_STAMP",
    "RTC_WKUP",      "FLASH",         "RCC",
    "EXTI0",         "EXTI1",         "EXTI2",
    "EXTI3",  // 0-9
    "EXTI4",         "DMA1_Stream0",  "DMA1_Stream1",
    "DMA1_Stream2",  "DMA1_Stream3",  "DMA1_Stream4",  // 10-15
    "DMA1_Stream5",  "DMA1_Stream6",  "ADC",
    nullptr,         nullptr,         nullptr,
    nullptr,         "EXTI9_5",  // 16-23
    "TIM1_BRK_TIM9", "TIM1_UP_TIM10", "TIM1_TRG_COM_TIM11",
    "TIM1_CC",       "TIM2",          "TIM3",
    "TIM4",  // 24-30
    "I2C1_EV",       "I2C1_ER",       "I2C2_EV",
    "I2C2_ER",       "SPI1",          "SPI2",
    "USART1",        "USART2",        nullptr,  // 31-39
    "EXTI15_10",     "RTC_Alarm",     "OTG_FS_WKUP",
    nullptr,         nullptr,         nullptr,
    nullptr,         "DMA1_Stream7",  nullptr,  // 40-48
    "SDIO",          "TIM5",          "SPI3",
    nullptr,         nullptr,         nullptr,
    nullptr,         "DMA2_Stream0",  "DMA2_Stream1",  // 49-57
    "DMA2_Stream2",  "DMA2_Stream3",  "DMA2_Stream4",
    nullptr,         nullptr,         nullptr,
    nullptr,         nullptr,         nullptr,  // 58-66
    "OTG_FS",        "DMA2_Stream5",  "DMA2_Stream6",
    "DMA2_Stream7",  "USART6",        "I2C3_EV",
    "I2C3_ER",       nullptr,  // 67-74
    nullptr,         nullptr,         nullptr,
    nullptr,         nullptr,         nullptr,
    "FPU",           nullptr,         nullptr,
    "SPI4",          "SPI5"};  // 75-85

// Two parallel arrays indexed by exception number. The longest name, "TIM1_TRG_COM_TIM11_IRQn (IRQ
// 26)", takes 32 characters, so 48 leaves room; snprintf would cut a longer one short.
struct Table {
  std::array<std::array<char, 48>, kExceptionCount> exception{};
  std::array<std::array<char, 48>, kExceptionCount> handler{};

  Table() {
    static constexpr const char* kCore[16] = {
        nullptr, "Reset", "NMI",   "HardFault", "MemManage", "BusFault", "UsageFault", nullptr,
        nullptr, nullptr, nullptr, "SVC",       "DebugMon",  nullptr,    "PendSV",     "SysTick"};
    for (int i = 0; i < 16; ++i) {
      // Reserved core positions share one name, so a lookup there still yields text and not a null
      // pointer.
      const char* name = kCore[i] != nullptr ? kCore[i] : "Reserved";
      std::snprintf(exception[i].data(), exception[i].size(), "%s", name);
      std::snprintf(handler[i].data(), handler[i].size(), "%s_Handler", name);
    }
    for (int irqn = 0; irqn < kDeviceIrqCount; ++irqn) {
      const int e = exceptionOf(irqn);
      const char* name = kIrqNames[static_cast<std::size_t>(irqn)];
      if (name != nullptr) {
        std::snprintf(exception[e].data(), exception[e].size(), "%s_IRQn (IRQ %d)", name, irqn);
        std::snprintf(handler[e].data(), handler[e].size(), "%s_IRQHandler", name);
      } else {
        // Reserved device positions carry their number and so can be told apart: IRQ 19 becomes
        // "reserved IRQ 19" and "Reserved19_IRQHandler".
        std::snprintf(exception[e].data(), exception[e].size(), "reserved IRQ %d", irqn);
        std::snprintf(handler[e].data(), handler[e].size(), "Reserved%d_IRQHandler", irqn);
      }
    }
  }
};

// The local static is constructed on the first call, which C++ guarantees happens once even with
// several threads.
const Table& table() {
  static const Table names;
  return names;
}

}  // namespace

// The number is not checked, so it must be from 0 to kExceptionCount - 1. It is an exception
// number, not an IRQ number. The pointer stays valid for the life of the program.
const char* exceptionName(int exception) {
  return table().exception[static_cast<std::size_t>(exception)].data();
}

const char* exceptionHandlerName(int exception) {
  return table().handler[static_cast<std::size_t>(exception)].data();
}

}  // namespace vchip
