// The chip library's entry points for the core, the clocks and the pins:
// each marks the call for the chip's messages and hands it to the chip.
#include "Chip.h"
#include "Gpio.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

using vchip::Call;
using vchip::Chip;

// A macro rather than a function: __func__ and the return address must be taken inside the entry
// point itself, to give its name and the place it was called from. The Call object lives until the
// entry point returns.
#define VCHIP_CALL() const Call call(__func__, __builtin_return_address(0))

namespace {

// Exceptions whose priority the firmware may set: the configurable system
// handlers and the device interrupts (PM0214 4.3.7, 4.4.8).
bool isConfigurableException(IRQn_Type irqn) {
  // The core's own exceptions have negative numbers, so they are listed by name. One left out,
  // such as NMI, falls to the default and fails its range test, while 0 to 85 pass.
  switch (irqn) {
    case MemoryManagement_IRQn:
    case BusFault_IRQn:
    case UsageFault_IRQn:
    case SVCall_IRQn:
    case DebugMonitor_IRQn:
    case PendSV_IRQn:
    case SysTick_IRQn:
      return true;
    default:
      return irqn >= 0 && irqn < vchip::kDeviceIrqCount;
  }
}

// Nvic indexes its arrays with this number unchecked, so enabling and disabling both come through
// here first.
void requireDeviceIrq(Chip& chip, IRQn_Type irqn) {
  if (irqn < 0 || irqn >= vchip::kDeviceIrqCount) {
    chip.fault("IRQn " + std::to_string(static_cast<int>(irqn)) + " is not a device interrupt (0..85)");
  }
}

}  // namespace

extern "C" {

// ---- HAL core ----

HAL_StatusTypeDef HAL_Init(void) {
  VCHIP_CALL();
  Chip& chip = call.chip();
  using vchip::bits::FLASH_ACR::DCEN;
  using vchip::bits::FLASH_ACR::ICEN;
  using vchip::bits::FLASH_ACR::PRFTEN;
  // The bits are only ORed in: a feature configured as 0 is left as it was, not switched off.
  FLASH->ACR |= (INSTRUCTION_CACHE_ENABLE != 0U ? ICEN : 0U) | (DATA_CACHE_ENABLE != 0U ? DCEN : 0U) |
                (PREFETCH_ENABLE != 0U ? PRFTEN : 0U);
  // This grouping gives all four priority bits to preemption. It is set before the tick, because a
  // priority is encoded under the grouping in force at that moment.
  chip.nvic().setGrouping(NVIC_PRIORITYGROUP_4);
  if (chip.initTick(TICK_INT_PRIORITY) != HAL_OK) return HAL_ERROR;
  // The hook is looked up in the firmware by name and skipped if the lookup gives null. It runs
  // last, so it finds grouping and tick already set up, and not at all when the tick failed.
  if (auto hook = chip.hook<void (*)()>("HAL_MspInit")) hook();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  VCHIP_CALL();
  return call.chip().initTick(TickPriority);
}

void HAL_IncTick(void) {
  // Makes no Call object, so this entry point is not marked for the chip's messages.
  Chip::current().incrementTick();
}

uint32_t HAL_GetTick(void) {
  VCHIP_CALL();
  // Polled before the read, so a tick that the poll brings about is already in the value returned.
  call.chip().poll(Chip::Poll::Tick);
  return call.chip().tick();
}

void HAL_Delay(uint32_t Delay) {
  VCHIP_CALL();
  call.chip().delay(Delay);
}

// ---- interrupt controller and system timer ----

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup) {
  VCHIP_CALL();
  // The constants fall as the group number rises: GROUP_4 is 3 and GROUP_0 is 7, hence GROUP_4 as
  // the lower bound.
  if (PriorityGroup < NVIC_PRIORITYGROUP_4 || PriorityGroup > NVIC_PRIORITYGROUP_0) {
    call.chip().fault(
        vchip::notOneOf("PriorityGroup", PriorityGroup, "NVIC_PRIORITYGROUP_0 .. NVIC_PRIORITYGROUP_4"));
  }
  call.chip().nvic().setGrouping(PriorityGroup);
}

uint32_t HAL_NVIC_GetPriorityGrouping(void) {
  return Chip::current().nvic().grouping();
}

void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority) {
  VCHIP_CALL();
  Chip& chip = call.chip();
  if (!isConfigurableException(IRQn)) {
    chip.fault("IRQn " + std::to_string(static_cast<int>(IRQn)) + " has no configurable priority");
  }
  if (PreemptPriority > 15U) chip.fault(vchip::outOfRange("PreemptPriority", PreemptPriority, 0, 15));
  if (SubPriority > 15U) chip.fault(vchip::outOfRange("SubPriority", SubPriority, 0, 15));
  // Adding 16 turns an IRQ number into a vector-table number: SysTick, -1, becomes 15 and IRQ 0
  // becomes 16.
  chip.setPriority(16 + IRQn, PreemptPriority, SubPriority);
}

void HAL_NVIC_EnableIRQ(IRQn_Type IRQn) {
  VCHIP_CALL();
  requireDeviceIrq(call.chip(), IRQn);
  call.chip().nvic().enable(IRQn);
  // The interrupt may have been pending while disabled, so it can be due as soon as it is enabled.
  call.chip().takeInterrupts();
}

void HAL_NVIC_DisableIRQ(IRQn_Type IRQn) {
  VCHIP_CALL();
  requireDeviceIrq(call.chip(), IRQn);
  call.chip().nvic().disable(IRQn);
}

uint32_t HAL_SYSTICK_Config(uint32_t TicksNumb) {
  VCHIP_CALL();
  return call.chip().configureSysTick(TicksNumb);
}

// ---- processor intrinsics ----

void __disable_irq(void) {
  Chip::current().setInterruptsMasked(true);
}

void __enable_irq(void) {
  VCHIP_CALL();
  call.chip().setInterruptsMasked(false);
}

void __NOP(void) {
  VCHIP_CALL();
  Chip& chip = call.chip();
  // No interrupt can end a __NOP loop that runs with interrupts masked, so that case goes to the
  // chip's stop before any polling.
  if (chip.interruptsMasked()) chip.stopWithInterruptsMasked();
  chip.poll(Chip::Poll::Nop);
}

void __WFI(void) {
  VCHIP_CALL();
  call.chip().sleepUntilInterrupt();
}

// CPACR CP10/CP11: on the host the processor's own FPU is always there.
void SCB_GrantFpuAccess(void) {}

// ---- clocks and power ----

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct) {
  VCHIP_CALL();
  return call.chip().rcc().oscConfig(RCC_OscInitStruct);
}

HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency) {
  VCHIP_CALL();
  return call.chip().rcc().clockConfig(RCC_ClkInitStruct, FLatency);
}

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit) {
  VCHIP_CALL();
  return call.chip().rcc().periphClockConfig(PeriphClkInit);
}

uint32_t HAL_RCC_GetSysClockFreq(void) {
  return Chip::current().rcc().halSysClockFreq();
}
// The bus frequencies start from the firmware's SystemCoreClock where the image has one, so a
// value the firmware wrote there itself shows up here.
uint32_t HAL_RCC_GetHCLKFreq(void) {
  return Chip::current().rcc().halHclkFreq();
}
uint32_t HAL_RCC_GetPCLK1Freq(void) {
  return Chip::current().rcc().halPclk1Freq();
}
uint32_t HAL_RCC_GetPCLK2Freq(void) {
  return Chip::current().rcc().halPclk2Freq();
}

void HAL_PWR_EnableBkUpAccess(void) {
  VCHIP_CALL();
  call.chip().rcc().setBackupAccess(true);
}

void HAL_PWR_DisableBkUpAccess(void) {
  VCHIP_CALL();
  call.chip().rcc().setBackupAccess(false);
}

// ---- pins ----

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init) {
  VCHIP_CALL();
  call.chip().gpio().init(GPIOx, GPIO_Init);
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  VCHIP_CALL();
  // Input levels come from the board, so the poll has to precede the read; a write below needs
  // none.
  call.chip().poll(Chip::Poll::Pin);
  return call.chip().gpio().read(GPIOx, GPIO_Pin);
}

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  VCHIP_CALL();
  call.chip().gpio().write(GPIOx, GPIO_Pin, PinState);
}

}  // extern "C"
