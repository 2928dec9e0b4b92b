@ Branches of known outcomes for coverage: each conditional branch below
@ runs a known number of times each way; the lines after "never" do not run.
  .syntax unified
  .thumb
  .text
  .global main
  .type main, %function
  .thumb_func
main:
  movs r0, #0
  movs r1, #0
again:
  adds r0, r0, #1
  cmp r0, #3
  bne again
  cbz r0, never
  cmp r0, #3
  it eq
  addeq r1, r1, #1
  beq.w done
  nop
never:
  cmp r0, #0
  bne done
  nop
done:
  wfi
  b done
  .size main, . - main
