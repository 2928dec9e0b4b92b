/*
 * Vector table and reset code of the flash image (STM32F411RE, Cortex-M4F).
 *
 * g_pfnVectors sits at the start of flash (the linker script puts
 * .isr_vector first): the initial stack pointer, the 15 core exception
 * entries and the 86 device interrupt entries of RM0383 table 37, 102 words.
 * Reserved positions hold 0. Every handler is a weak alias of
 * Default_Handler, so a handler that the firmware defines replaces it.
 *
 * Reset_Handler prepares the C and C++ run-time (stack, .data, .bss),
 * calls SystemInit (which grants the FPU), the run-time library's
 * initialisation hooks and main.
 */

  .syntax unified
  .cpu cortex-m4
  .fpu fpv4-sp-d16
  .thumb

  .global g_pfnVectors
  .global Default_Handler
  .global Reset_Handler

  .section .text.Reset_Handler,"ax",%progbits
  .type Reset_Handler, %function
Reset_Handler:
  /* The core has loaded SP from the table already; load it again so that a
   * debugger's jump to Reset_Handler starts from a clean stack too. */
  ldr   r0, =_estack
  mov   sp, r0

  /* Copy the initial values of .data from flash to RAM, a word at a time
   * (the linker script aligns both ends to 4). */
  ldr   r0, =_sdata
  ldr   r1, =_edata
  ldr   r2, =_sidata
  b     2f
1:
  ldr   r3, [r2], #4
  str   r3, [r0], #4
2:
  cmp   r0, r1
  blo   1b

  /* Clear .bss. */
  ldr   r0, =_sbss
  ldr   r1, =_ebss
  movs  r3, #0
  b     4f
3:
  str   r3, [r0], #4
4:
  cmp   r0, r1
  blo   3b

  bl    SystemInit
  bl    __libc_init_array
  bl    main

  /* main never returns; should it, the processor stays here. */
5:
  b     5b
  .size Reset_Handler, .-Reset_Handler

/* An interrupt or exception that the firmware has no handler for stops the
 * processor here, with the stacked frame intact for a debugger. */
  .section .text.Default_Handler,"ax",%progbits
  .type Default_Handler, %function
Default_Handler:
Infinite_Loop:
  b     Infinite_Loop
  .size Default_Handler, .-Default_Handler

  .section .isr_vector,"a",%progbits
  .type g_pfnVectors, %object
g_pfnVectors:
  .word _estack
  .word Reset_Handler
  .word NMI_Handler                      /* exception 2 */
  .word HardFault_Handler                /* exception 3 */
  .word MemManage_Handler                /* exception 4 */
  .word BusFault_Handler                 /* exception 5 */
  .word UsageFault_Handler               /* exception 6 */
  .word 0                                /* exception 7, reserved */
  .word 0                                /* exception 8, reserved */
  .word 0                                /* exception 9, reserved */
  .word 0                                /* exception 10, reserved */
  .word SVC_Handler                      /* exception 11 */
  .word DebugMon_Handler                 /* exception 12 */
  .word 0                                /* exception 13, reserved */
  .word PendSV_Handler                   /* exception 14 */
  .word SysTick_Handler                  /* exception 15 */
  .word WWDG_IRQHandler                  /* IRQ 0 */
  .word PVD_IRQHandler                   /* IRQ 1 */
  .word TAMP_STAMP_IRQHandler            /* IRQ 2 */
  .word RTC_WKUP_IRQHandler              /* IRQ 3 */
  .word FLASH_IRQHandler                 /* IRQ 4 */
  .word RCC_IRQHandler                   /* IRQ 5 */
  .word EXTI0_IRQHandler                 /* IRQ 6 */
  .word EXTI1_IRQHandler                 /* IRQ 7 */
  .word EXTI2_IRQHandler                 /* IRQ 8 */
  .word EXTI3_IRQHandler                 /* IRQ 9 */
  .word EXTI4_IRQHandler                 /* IRQ 10 */
  .word DMA1_Stream0_IRQHandler          /* IRQ 11 */
  .word DMA1_Stream1_IRQHandler          /* IRQ 12 */
  .word DMA1_Stream2_IRQHandler          /* IRQ 13 */
  .word DMA1_Stream3_IRQHandler          /* IRQ 14 */
  .word DMA1_Stream4_IRQHandler          /* IRQ 15 */
  .word DMA1_Stream5_IRQHandler          /* IRQ 16 */
  .word DMA1_Stream6_IRQHandler          /* IRQ 17 */
  .word ADC_IRQHandler                   /* IRQ 18 */
  .word 0                                /* IRQ 19, reserved */
  .word 0                                /* IRQ 20, reserved */
  .word 0                                /* IRQ 21, reserved */
  .word 0                                /* IRQ 22, reserved */
  .word EXTI9_5_IRQHandler               /* IRQ 23 */
  .word TIM1_BRK_TIM9_IRQHandler         /* IRQ 24 */
  .word TIM1_UP_TIM10_IRQHandler         /* IRQ 25 */
  .word TIM1_TRG_COM_TIM11_IRQHandler    /* IRQ 26 */
  .word TIM1_CC_IRQHandler               /* IRQ 27 */
  .word TIM2_IRQHandler                  /* IRQ 28 */
  .word TIM3_IRQHandler                  /* IRQ 29 */
  .word TIM4_IRQHandler                  /* IRQ 30 */
  .word I2C1_EV_IRQHandler               /* IRQ 31 */
  .word I2C1_ER_IRQHandler               /* IRQ 32 */
  .word I2C2_EV_IRQHandler               /* IRQ 33 */
  .word I2C2_ER_IRQHandler               /* IRQ 34 */
  .word SPI1_IRQHandler                  /* IRQ 35 */
  .word SPI2_IRQHandler                  /* IRQ 36 */
  .word USART1_IRQHandler                /* IRQ 37 */
  .word USART2_IRQHandler                /* IRQ 38 */
  .word 0                                /* IRQ 39, reserved */
  .word EXTI15_10_IRQHandler             /* IRQ 40 */
  .word RTC_Alarm_IRQHandler             /* IRQ 41 */
  .word OTG_FS_WKUP_IRQHandler           /* IRQ 42 */
  .word 0                                /* IRQ 43, reserved */
  .word 0                                /* IRQ 44, reserved */
  .word 0                                /* IRQ 45, reserved */
  .word 0                                /* IRQ 46, reserved */
  .word DMA1_Stream7_IRQHandler          /* IRQ 47 */
  .word 0                                /* IRQ 48, reserved */
  .word SDIO_IRQHandler                  /* IRQ 49 */
  .word TIM5_IRQHandler                  /* IRQ 50 */
  .word SPI3_IRQHandler                  /* IRQ 51 */
  .word 0                                /* IRQ 52, reserved */
  .word 0                                /* IRQ 53, reserved */
  .word 0                                /* IRQ 54, reserved */
  .word 0                                /* IRQ 55, reserved */
  .word DMA2_Stream0_IRQHandler          /* IRQ 56 */
  .word DMA2_Stream1_IRQHandler          /* IRQ 57 */
  .word DMA2_Stream2_IRQHandler          /* IRQ 58 */
  .word DMA2_Stream3_IRQHandler          /* IRQ 59 */
  .word DMA2_Stream4_IRQHandler          /* IRQ 60 */
  .word 0                                /* IRQ 61, reserved */
  .word 0                                /* IRQ 62, reserved */
  .word 0                                /* IRQ 63, reserved */
  .word 0                                /* IRQ 64, reserved */
  .word 0                                /* IRQ 65, reserved */
  .word 0                                /* IRQ 66, reserved */
  .word OTG_FS_IRQHandler                /* IRQ 67 */
  .word DMA2_Stream5_IRQHandler          /* IRQ 68 */
  .word DMA2_Stream6_IRQHandler          /* IRQ 69 */
  .word DMA2_Stream7_IRQHandler          /* IRQ 70 */
  .word USART6_IRQHandler                /* IRQ 71 */
  .word I2C3_EV_IRQHandler               /* IRQ 72 */
  .word I2C3_ER_IRQHandler               /* IRQ 73 */
  .word 0                                /* IRQ 74, reserved */
  .word 0                                /* IRQ 75, reserved */
  .word 0                                /* IRQ 76, reserved */
  .word 0                                /* IRQ 77, reserved */
  .word 0                                /* IRQ 78, reserved */
  .word 0                                /* IRQ 79, reserved */
  .word 0                                /* IRQ 80, reserved */
  .word FPU_IRQHandler                   /* IRQ 81 */
  .word 0                                /* IRQ 82, reserved */
  .word 0                                /* IRQ 83, reserved */
  .word SPI4_IRQHandler                  /* IRQ 84 */
  .word SPI5_IRQHandler                  /* IRQ 85 */
  .size g_pfnVectors, .-g_pfnVectors

/* Weak aliases: the firmware's own handlers replace them at link time. */
  .weak NMI_Handler
  .thumb_set NMI_Handler, Default_Handler
  .weak HardFault_Handler
  .thumb_set HardFault_Handler, Default_Handler
  .weak MemManage_Handler
  .thumb_set MemManage_Handler, Default_Handler
  .weak BusFault_Handler
  .thumb_set BusFault_Handler, Default_Handler
  .weak UsageFault_Handler
  .thumb_set UsageFault_Handler, Default_Handler
  .weak SVC_Handler
  .thumb_set SVC_Handler, Default_Handler
  .weak DebugMon_Handler
  .thumb_set DebugMon_Handler, Default_Handler
  .weak PendSV_Handler
  .thumb_set PendSV_Handler, Default_Handler
  .weak SysTick_Handler
  .thumb_set SysTick_Handler, Default_Handler
  .weak WWDG_IRQHandler
  .thumb_set WWDG_IRQHandler, Default_Handler
  .weak PVD_IRQHandler
  .thumb_set PVD_IRQHandler, Default_Handler
  .weak TAMP_STAMP_IRQHandler
  .thumb_set TAMP_STAMP_IRQHandler, Default_Handler
  .weak RTC_WKUP_IRQHandler
  .thumb_set RTC_WKUP_IRQHandler, Default_Handler
  .weak FLASH_IRQHandler
  .thumb_set FLASH_IRQHandler, Default_Handler
  .weak RCC_IRQHandler
  .thumb_set RCC_IRQHandler, Default_Handler
  .weak EXTI0_IRQHandler
  .thumb_set EXTI0_IRQHandler, Default_Handler
  .weak EXTI1_IRQHandler
  .thumb_set EXTI1_IRQHandler, Default_Handler
  .weak EXTI2_IRQHandler
  .thumb_set EXTI2_IRQHandler, Default_Handler
  .weak EXTI3_IRQHandler
  .thumb_set EXTI3_IRQHandler, Default_Handler
  .weak EXTI4_IRQHandler
  .thumb_set EXTI4_IRQHandler, Default_Handler
  .weak DMA1_Stream0_IRQHandler
  .thumb_set DMA1_Stream0_IRQHandler, Default_Handler
  .weak DMA1_Stream1_IRQHandler
  .thumb_set DMA1_Stream1_IRQHandler, Default_Handler
  .weak DMA1_Stream2_IRQHandler
  .thumb_set DMA1_Stream2_IRQHandler, Default_Handler
  .weak DMA1_Stream3_IRQHandler
  .thumb_set DMA1_Stream3_IRQHandler, Default_Handler
  .weak DMA1_Stream4_IRQHandler
  .thumb_set DMA1_Stream4_IRQHandler, Default_Handler
  .weak DMA1_Stream5_IRQHandler
  .thumb_set DMA1_Stream5_IRQHandler, Default_Handler
  .weak DMA1_Stream6_IRQHandler
  .thumb_set DMA1_Stream6_IRQHandler, Default_Handler
  .weak ADC_IRQHandler
  .thumb_set ADC_IRQHandler, Default_Handler
  .weak EXTI9_5_IRQHandler
  .thumb_set EXTI9_5_IRQHandler, Default_Handler
  .weak TIM1_BRK_TIM9_IRQHandler
  .thumb_set TIM1_BRK_TIM9_IRQHandler, Default_Handler
  .weak TIM1_UP_TIM10_IRQHandler
  .thumb_set TIM1_UP_TIM10_IRQHandler, Default_Handler
  .weak TIM1_TRG_COM_TIM11_IRQHandler
  .thumb_set TIM1_TRG_COM_TIM11_IRQHandler, Default_Handler
  .weak TIM1_CC_IRQHandler
  .thumb_set TIM1_CC_IRQHandler, Default_Handler
  .weak TIM2_IRQHandler
  .thumb_set TIM2_IRQHandler, Default_Handler
  .weak TIM3_IRQHandler
  .thumb_set TIM3_IRQHandler, Default_Handler
  .weak TIM4_IRQHandler
  .thumb_set TIM4_IRQHandler, Default_Handler
  .weak I2C1_EV_IRQHandler
  .thumb_set I2C1_EV_IRQHandler, Default_Handler
  .weak I2C1_ER_IRQHandler
  .thumb_set I2C1_ER_IRQHandler, Default_Handler
  .weak I2C2_EV_IRQHandler
  .thumb_set I2C2_EV_IRQHandler, Default_Handler
  .weak I2C2_ER_IRQHandler
  .thumb_set I2C2_ER_IRQHandler, Default_Handler
  .weak SPI1_IRQHandler
  .thumb_set SPI1_IRQHandler, Default_Handler
  .weak SPI2_IRQHandler
  .thumb_set SPI2_IRQHandler, Default_Handler
  .weak USART1_IRQHandler
  .thumb_set USART1_IRQHandler, Default_Handler
  .weak USART2_IRQHandler
  .thumb_set USART2_IRQHandler, Default_Handler
  .weak EXTI15_10_IRQHandler
  .thumb_set EXTI15_10_IRQHandler, Default_Handler
  .weak RTC_Alarm_IRQHandler
  .thumb_set RTC_Alarm_IRQHandler, Default_Handler
  .weak OTG_FS_WKUP_IRQHandler
  .thumb_set OTG_FS_WKUP_IRQHandler, Default_Handler
  .weak DMA1_Stream7_IRQHandler
  .thumb_set DMA1_Stream7_IRQHandler, Default_Handler
  .weak SDIO_IRQHandler
  .thumb_set SDIO_IRQHandler, Default_Handler
  .weak TIM5_IRQHandler
  .thumb_set TIM5_IRQHandler, Default_Handler
  .weak SPI3_IRQHandler
  .thumb_set SPI3_IRQHandler, Default_Handler
  .weak DMA2_Stream0_IRQHandler
  .thumb_set DMA2_Stream0_IRQHandler, Default_Handler
  .weak DMA2_Stream1_IRQHandler
  .thumb_set DMA2_Stream1_IRQHandler, Default_Handler
  .weak DMA2_Stream2_IRQHandler
  .thumb_set DMA2_Stream2_IRQHandler, Default_Handler
  .weak DMA2_Stream3_IRQHandler
  .thumb_set DMA2_Stream3_IRQHandler, Default_Handler
  .weak DMA2_Stream4_IRQHandler
  .thumb_set DMA2_Stream4_IRQHandler, Default_Handler
  .weak OTG_FS_IRQHandler
  .thumb_set OTG_FS_IRQHandler, Default_Handler
  .weak DMA2_Stream5_IRQHandler
  .thumb_set DMA2_Stream5_IRQHandler, Default_Handler
  .weak DMA2_Stream6_IRQHandler
  .thumb_set DMA2_Stream6_IRQHandler, Default_Handler
  .weak DMA2_Stream7_IRQHandler
  .thumb_set DMA2_Stream7_IRQHandler, Default_Handler
  .weak USART6_IRQHandler
  .thumb_set USART6_IRQHandler, Default_Handler
  .weak I2C3_EV_IRQHandler
  .thumb_set I2C3_EV_IRQHandler, Default_Handler
  .weak I2C3_ER_IRQHandler
  .thumb_set I2C3_ER_IRQHandler, Default_Handler
  .weak FPU_IRQHandler
  .thumb_set FPU_IRQHandler, Default_Handler
  .weak SPI4_IRQHandler
  .thumb_set SPI4_IRQHandler, Default_Handler
  .weak SPI5_IRQHandler
  .thumb_set SPI5_IRQHandler, Default_Handler
