/* Exception entry and return: interrupts pending together taken by
   priority then number and tail-chained, a higher priority preempting a
   handler, priority grouping, and the interrupted code's integer and
   floating-point state surviving a stream of SysTick interrupts whose
   handler computes in floating point itself. */
#include "testimage.h"
#include "workload.h"

#define EVENTS 32
volatile uint32_t events[EVENTS];    /* entry: exception number; exit: 1000 + number */
volatile uint32_t eventCount;
volatile uint32_t threadSteps[EVENTS];  /* the interrupted loop's count at each entry */
volatile uint32_t excReturn[EVENTS];    /* LR on entry */
volatile uint32_t threadCounter;
volatile uint32_t sysTicks;
volatile float tickFloat = 1.0f;
volatile double result;
volatile uint32_t done;
static volatile int phase;

static void record(uint32_t event, uint32_t lr) {
  const uint32_t n = eventCount;
  if (n < EVENTS) {
    events[n] = event;
    threadSteps[n] = threadCounter;
    excReturn[n] = lr;
    eventCount = n + 1;
  }
}

void SysTick_Handler(void) {
  if (phase == 0) {
    record(active_exception(), (uint32_t)__builtin_return_address(0));
    record(1000U + active_exception(), 0);
    return;
  }
  ++sysTicks;
  tickFloat = tickFloat * 1.5f + 0.25f;
  if (tickFloat > 1e6f) tickFloat = 1.0f;
}

void TIM1_TRG_COM_TIM11_IRQHandler(void) {
  record(active_exception(), (uint32_t)__builtin_return_address(0));
  record(1000U + active_exception(), 0);
}

void DMA2_Stream0_IRQHandler(void) {
  record(active_exception(), (uint32_t)__builtin_return_address(0));
  record(1000U + active_exception(), 0);
}

/* IRQ 24 pends IRQ 25, which preempts it when its group priority is higher. */
void TIM1_BRK_TIM9_IRQHandler(void) {
  record(active_exception(), (uint32_t)__builtin_return_address(0));
  pend_irq(25);
  __asm volatile("dsb\n isb" ::: "memory");
  record(1000U + active_exception(), 0);
}

void TIM1_UP_TIM10_IRQHandler(void) {
  record(active_exception(), (uint32_t)__builtin_return_address(0));
  record(1000U + active_exception(), 0);
}

static void spin(uint32_t steps) {
  for (uint32_t i = 0; i < steps; ++i) threadCounter = threadCounter + 1;
}

int main(void) {
  SCB_CPACR |= 0xFU << 20; /* CP10, CP11: full access to the FPU */
  __asm volatile("dsb\n isb" ::: "memory");
  enable_irq(24);
  enable_irq(25);
  enable_irq(26);
  enable_irq(56);

  /* 1: SysTick, IRQ 56 and IRQ 26 pending together, all priority 0. */
  disable_interrupts();
  pend_irq(56);
  pend_irq(26);
  SCB_ICSR = 1U << 26; /* PENDSTSET */
  enable_interrupts();
  spin(10);

  /* 2: by priority before number: IRQ 56 above IRQ 26. */
  NVIC_IPR8(26) = 0x60;
  NVIC_IPR8(56) = 0x20;
  disable_interrupts();
  pend_irq(26);
  pend_irq(56);
  enable_interrupts();
  spin(10);

  /* 3: IRQ 25 (0x40) preempts IRQ 24 (0x80) with PRIGROUP 0 ... */
  NVIC_IPR8(24) = 0x80;
  NVIC_IPR8(25) = 0x40;
  pend_irq(24);
  spin(10);
  /* 4: ... and waits for it with PRIGROUP 7: no preemption bits. */
  SCB_AIRCR = (0x05FAU << 16) | (7U << 8);
  pend_irq(24);
  spin(10);
  SCB_AIRCR = (0x05FAU << 16) | (0U << 8);

  /* 5: the workload under a SysTick every 200 cycles. */
  phase = 1;
  STK_LOAD = 199;
  STK_VAL = 0;
  STK_CTRL = 7;
  result = workload(8000);
  STK_CTRL = 0;
  done = 1;
  for (;;) wait_for_interrupt();
}
