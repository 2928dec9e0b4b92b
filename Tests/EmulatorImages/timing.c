/* Loops of known cycle counts, measured with SysTick on the core clock
   (16 MHz HSI): each result is the cycles of 100 more passes of a loop,
   taken after a warm-up pass so that the flash accelerator starts each
   measurement in the same state.

   work: one pass is LDR, LDR, STR (the second and third pipelined),
   MUL.W, PUSH and POP of four registers, SUBS and a taken BNE:
   2 + 1 + 1 + 1 + 5 + 5 + 1 + 2 = 18 cycles.
   spin: one pass is 30 NOPs, SUBS and a taken BNE (33 cycles), filling
   exactly four 128-bit flash lines, so that with wait states each line
   fetched from the flash shows. */
#include "testimage.h"

#define FLASH_ACR REG(0x40023C00U)
#define ACR_PRFTEN (1U << 8)
#define ACR_ICEN (1U << 9)
#define ACR_DCEN (1U << 10)
#define ACR_ICRST (1U << 11)
#define ACR_DCRST (1U << 12)

void work(uint32_t passes);
void spin(uint32_t passes);

__asm__(
    ".syntax unified\n"
    ".text\n"
    ".balign 64\n"
    ".global work\n"
    ".type work, %function\n"
    ".thumb_func\n"
    "work:\n"
    "  push {r4-r7, lr}\n"
    "  sub sp, #16\n"
    "1:\n"
    "  ldr r2, [sp]\n"
    "  ldr r3, [sp, #4]\n"
    "  str r2, [sp, #8]\n"
    "  mul r3, r2, r3\n"
    "  push {r4-r7}\n"
    "  pop {r4-r7}\n"
    "  subs r0, #1\n"
    "  bne 1b\n"
    "  add sp, #16\n"
    "  pop {r4-r7, pc}\n"
    ".balign 64\n"
    ".global spin\n"
    ".type spin, %function\n"
    ".thumb_func\n"
    "spin:\n"
    "1:\n"
    "  .rept 30\n"
    "  nop\n"
    "  .endr\n"
    "  subs r0, #1\n"
    "  bne 1b\n"
    "  bx lr\n");

/* The cycles of one call of a loop; the same code around every call. */
__attribute__((noinline)) static uint32_t measure(void (*loop)(uint32_t), uint32_t passes) {
  const uint32_t start = STK_VAL;
  loop(passes);
  return start - STK_VAL;
}

/* The cycles of 100 passes more than a first run: what comes before and
   after the loop cancels. */
static uint32_t hundred_passes(void (*loop)(uint32_t)) {
  loop(1);
  const uint32_t short_run = measure(loop, 100);
  loop(1);
  const uint32_t long_run = measure(loop, 200);
  return long_run - short_run;
}

/* 0: work, no wait state; 1: spin, no wait state; spin with three wait
   states and 2: no accelerator, 3: the prefetch buffer, 4: prefetch and
   instruction cache, 5: the instruction cache alone. */
volatile uint32_t results[6];
volatile uint32_t finished;

int main(void) {
  STK_LOAD = 0x00FFFFFFU;
  STK_VAL = 0;
  STK_CTRL = 5; /* on, core clock, no interrupt */
  results[0] = hundred_passes(work);
  results[1] = hundred_passes(spin);
  FLASH_ACR = 3;
  results[2] = hundred_passes(spin);
  FLASH_ACR = 3 | ACR_PRFTEN;
  results[3] = hundred_passes(spin);
  FLASH_ACR = 3 | ACR_ICRST; /* an empty cache to start from */
  FLASH_ACR = 3 | ACR_PRFTEN | ACR_ICEN;
  results[4] = hundred_passes(spin);
  FLASH_ACR = 3 | ACR_ICEN;
  results[5] = hundred_passes(spin);
  finished = 1;
  for (;;) {
  }
  return 0;
}
