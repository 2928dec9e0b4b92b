/*
 * Memory layout of the flash image for the STM32F411RE (RM0383 section 2.3,
 * "Memory map"; 512 KiB of flash, 128 KiB of SRAM).
 *
 * Flash: the vector table first (the core fetches the initial stack pointer
 * and the reset vector from 0x0800_0000, aliased at 0, RM0383 2.4 "Boot
 * configuration"), then code, constants, the C++ start-up tables and the
 * initial values of .data.
 * RAM: .data, .bss, then a reservation for the minimum heap and stack; the
 * stack grows down from the end of RAM.
 */

ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 512K
  RAM   (xrw) : ORIGIN = 0x20000000, LENGTH = 128K
}

/* Initial stack pointer: the end of RAM (the stack is full-descending). */
_estack = ORIGIN(RAM) + LENGTH(RAM);

/* The least heap and stack that must fit above .bss; the link fails if they
 * do not. _sbrk (Core/Src/sysmem.cpp) keeps the heap out of the stack's
 * reserved top of RAM at run time. */
_Min_Heap_Size = 0x200;
_Min_Stack_Size = 0x400;

SECTIONS
{
  .isr_vector :
  {
    . = ALIGN(4);
    KEEP(*(.isr_vector))
    . = ALIGN(4);
  } >FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text)
    *(.text*)
    *(.glue_7)
    *(.glue_7t)
    *(.eh_frame)
    KEEP(*(.init))
    KEEP(*(.fini))
    . = ALIGN(4);
    _etext = .;
  } >FLASH

  .rodata :
  {
    . = ALIGN(4);
    *(.rodata)
    *(.rodata*)
    . = ALIGN(4);
  } >FLASH

  /* Unwinding tables of the C library (the firmware has no exceptions). */
  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } >FLASH

  .ARM :
  {
    __exidx_start = .;
    *(.ARM.exidx*)
    __exidx_end = .;
  } >FLASH

  /* Constructor and destructor tables that __libc_init_array walks. */
  .preinit_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array*))
    PROVIDE_HIDDEN(__preinit_array_end = .);
  } >FLASH

  .init_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array*))
    PROVIDE_HIDDEN(__init_array_end = .);
  } >FLASH

  .fini_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array*))
    PROVIDE_HIDDEN(__fini_array_end = .);
  } >FLASH

  /* Reset_Handler copies .data from _sidata (flash) to _sdata.._edata (RAM). */
  _sidata = LOADADDR(.data);

  .data :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data)
    *(.data*)
    *(.RamFunc)
    *(.RamFunc*)
    . = ALIGN(4);
    _edata = .;
  } >RAM AT> FLASH

  /* Reset_Handler clears _sbss.._ebss. */
  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _sbss = .;
    __bss_start__ = _sbss;
    *(.bss)
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
    __bss_end__ = _ebss;
  } >RAM

  /* The heap starts at _end; this block only checks that the minimum heap
   * and stack fit into RAM. */
  ._user_heap_stack (NOLOAD) :
  {
    . = ALIGN(8);
    PROVIDE(end = .);
    PROVIDE(_end = .);
    . = . + _Min_Heap_Size;
    . = . + _Min_Stack_Size;
    . = ALIGN(8);
  } >RAM

  .ARM.attributes 0 : { *(.ARM.attributes) }
}

ASSERT(_end + _Min_Heap_Size + _Min_Stack_Size <= _estack,
       "RAM is too small for .data, .bss, the minimum heap and the minimum stack")
ASSERT(ADDR(.isr_vector) == ORIGIN(FLASH), "the vector table must start the flash")
ASSERT(SIZEOF(.isr_vector) == 102 * 4, "the vector table holds 102 words")
