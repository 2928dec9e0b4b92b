// Register fields the virtual chip reads and writes, named as in RM0383
// (the chapter's register description is cited with each block).
#pragma once

#include <cstdint>

namespace vchip::bits {

// RCC (RM0383 6.3)
namespace RCC_CR {
// Each ready flag sits one bit above its enable: HSION 0 and HSIRDY 1, HSEON 16 and HSERDY 17,
// PLLON 24 and PLLRDY 25.
constexpr std::uint32_t HSION = 1U << 0;
constexpr std::uint32_t HSIRDY = 1U << 1;
// A _Pos is the field's shift and a _Msk is already shifted. Read with (reg & Msk) >> Pos; to
// write, clear Msk first and then OR in value << Pos, or old bits stay mixed with the new.
constexpr std::uint32_t HSITRIM_Pos = 3;
constexpr std::uint32_t HSITRIM_Msk = 0x1FU << HSITRIM_Pos;
constexpr std::uint32_t HSEON = 1U << 16;
constexpr std::uint32_t HSERDY = 1U << 17;
constexpr std::uint32_t HSEBYP = 1U << 18;
constexpr std::uint32_t PLLON = 1U << 24;
constexpr std::uint32_t PLLRDY = 1U << 25;
// 16 << 3 gives 0x80 for HSITRIM, and bits 0 and 1 add 0x03.
constexpr std::uint32_t RESET_VALUE = 0x00000083U;  // HSI on and ready, HSITRIM 16
}  // namespace RCC_CR

namespace RCC_PLLCFGR {
// Starts at bit 0, so the masked value is the divider itself and needs no shift.
constexpr std::uint32_t PLLM_Msk = 0x3FU;
constexpr std::uint32_t PLLN_Pos = 6;
constexpr std::uint32_t PLLN_Msk = 0x1FFU << PLLN_Pos;
constexpr std::uint32_t PLLP_Pos = 16;
// A two-bit code, not the divider: the PLL output is divided by 2 * (code + 1), so codes 0 to 3
// mean 2, 4, 6 and 8.
constexpr std::uint32_t PLLP_Msk = 0x3U << PLLP_Pos;
constexpr std::uint32_t PLLSRC = 1U << 22;
constexpr std::uint32_t PLLQ_Pos = 24;
constexpr std::uint32_t PLLQ_Msk = 0xFU << PLLQ_Pos;
// Decodes to PLLM 16, PLLN 0x3000 >> 6 = 192, PLLP code 0 (divide by 2), PLLSRC 0 (the HSI) and
// PLLQ 4. Bit 29 is set too but belongs to none of the fields above.
constexpr std::uint32_t RESET_VALUE = 0x24003010U;
}  // namespace RCC_PLLCFGR

namespace RCC_CFGR {
// SW requests a system clock and SWS reports the one in use, with the same codes two bits higher.
// Code that waits for a switch compares SWS, not SW.
constexpr std::uint32_t SW_Msk = 0x3U;
constexpr std::uint32_t SWS_Pos = 2;
constexpr std::uint32_t SWS_Msk = 0x3U << SWS_Pos;
// The prescaler fields hold codes. While a field's top bit is clear the clock isn't divided; PPRE
// code 4 divides by 2 and code 7 by 16. HPRE code 8 divides by 2, but its steps skip 32: code 0xB
// is 16 and 0xC is 64.
constexpr std::uint32_t HPRE_Pos = 4;
constexpr std::uint32_t HPRE_Msk = 0xFU << HPRE_Pos;
constexpr std::uint32_t PPRE1_Pos = 10;
constexpr std::uint32_t PPRE1_Msk = 0x7U << PPRE1_Pos;
constexpr std::uint32_t PPRE2_Pos = 13;
constexpr std::uint32_t PPRE2_Msk = 0x7U << PPRE2_Pos;
}  // namespace RCC_CFGR

namespace RCC_BDCR {
constexpr std::uint32_t LSEON = 1U << 0;
constexpr std::uint32_t LSERDY = 1U << 1;
constexpr std::uint32_t LSEBYP = 1U << 2;
// The two source values below are already in register position, so compare them with BDCR &
// RTCSEL_Msk directly, without a shift. A field of 0 selects no clock.
constexpr std::uint32_t RTCSEL_Msk = 0x3U << 8;
constexpr std::uint32_t RTCSEL_LSE = 0x1U << 8;
constexpr std::uint32_t RTCSEL_LSI = 0x2U << 8;
constexpr std::uint32_t RTCEN = 1U << 15;
constexpr std::uint32_t BDRST = 1U << 16;
}  // namespace RCC_BDCR

namespace RCC_CSR {
constexpr std::uint32_t LSION = 1U << 0;
constexpr std::uint32_t LSIRDY = 1U << 1;
// Bits 25 to 27. LSION and LSIRDY are clear, so the LSI is off until it is switched on.
constexpr std::uint32_t RESET_VALUE = 0x0E000000U;  // reset flags of a power-on
}  // namespace RCC_CSR

// Clock-enable bits (RM0383 6.3.9 - 6.3.12).
namespace RCC_AHB1ENR {
// The same bit number means another peripheral on each bus: bit 0 is GPIOAEN here, TIM2EN on APB1
// and TIM1EN on APB2. A constant must go to the query of its own bus, such as Rcc::ahb1Enabled for
// this block.
constexpr std::uint32_t GPIOAEN = 1U << 0;
constexpr std::uint32_t DMA1EN = 1U << 21;
constexpr std::uint32_t DMA2EN = 1U << 22;
}  // namespace RCC_AHB1ENR
namespace RCC_APB1ENR {
constexpr std::uint32_t TIM2EN = 1U << 0;
constexpr std::uint32_t TIM3EN = 1U << 1;
constexpr std::uint32_t TIM4EN = 1U << 2;
constexpr std::uint32_t TIM5EN = 1U << 3;
constexpr std::uint32_t USART2EN = 1U << 17;
constexpr std::uint32_t I2C1EN = 1U << 21;
constexpr std::uint32_t I2C2EN = 1U << 22;
constexpr std::uint32_t I2C3EN = 1U << 23;
constexpr std::uint32_t PWREN = 1U << 28;
}  // namespace RCC_APB1ENR
namespace RCC_APB2ENR {
constexpr std::uint32_t TIM1EN = 1U << 0;
constexpr std::uint32_t USART1EN = 1U << 4;
constexpr std::uint32_t USART6EN = 1U << 5;
constexpr std::uint32_t ADC1EN = 1U << 8;
constexpr std::uint32_t SYSCFGEN = 1U << 14;
constexpr std::uint32_t TIM9EN = 1U << 16;
constexpr std::uint32_t TIM10EN = 1U << 17;
constexpr std::uint32_t TIM11EN = 1U << 18;
}  // namespace RCC_APB2ENR

// PWR (RM0383 5.4.1)
namespace PWR_CR {
// Rtc::enterInitMode tests this bit; while it is clear the calendar can't be set.
constexpr std::uint32_t DBP = 1U << 8;
constexpr std::uint32_t VOS_Pos = 14;
constexpr std::uint32_t VOS_Msk = 0x3U << VOS_Pos;
// 2 << 14 is 0x8000. DBP is clear in this value, so backup-domain access has to be switched on
// after a reset.
constexpr std::uint32_t RESET_VALUE = 0x00008000U;  // voltage scale 2
}  // namespace PWR_CR

// FLASH (RM0383 3.8.1)
namespace FLASH_ACR {
constexpr std::uint32_t LATENCY_Msk = 0xFU;
constexpr std::uint32_t PRFTEN = 1U << 8;
constexpr std::uint32_t ICEN = 1U << 9;
constexpr std::uint32_t DCEN = 1U << 10;
}  // namespace FLASH_ACR
namespace FLASH_CR {
constexpr std::uint32_t RESET_VALUE = 0x80000000U;  // LOCK
}
namespace FLASH_OPTCR {
constexpr std::uint32_t RESET_VALUE = 0x0FFFAAEDU;
}

// GPIO (RM0383 8.4): reset states of ports A and B, the debug pins.
namespace GPIO_RESET {
// MODER, OSPEEDR and PUPDR hold two bits per pin, pin n at bit 2n. 0xA8 in the top byte is 10 10
// 10 00, so pins 15, 14 and 13 of port A are in alternate function mode (code 2).
constexpr std::uint32_t MODER_A = 0xA8000000U;
// Bits 9 and 7 give code 2 to pins 4 and 3.
constexpr std::uint32_t MODER_B = 0x00000280U;
// Bits 26 and 27 give pin 13 the highest speed code, 3.
constexpr std::uint32_t OSPEEDR_A = 0x0C000000U;
constexpr std::uint32_t OSPEEDR_B = 0x000000C0U;
// 0x64 is 01 10 01 00: pull-up on pin 15, pull-down on pin 14, pull-up on pin 13.
constexpr std::uint32_t PUPDR_A = 0x64000000U;
constexpr std::uint32_t PUPDR_B = 0x00000100U;
}  // namespace GPIO_RESET

// TIM1 and TIM9-11 (RM0383 12.4, 14.4)
namespace TIM_CR1 {
constexpr std::uint32_t CEN = 1U << 0;
constexpr std::uint32_t URS = 1U << 2;
constexpr std::uint32_t OPM = 1U << 3;
constexpr std::uint32_t DIR = 1U << 4;
constexpr std::uint32_t CMS_Msk = 0x3U << 5;
constexpr std::uint32_t ARPE = 1U << 7;
constexpr std::uint32_t CKD_Msk = 0x3U << 8;
}  // namespace TIM_CR1
namespace TIM_CR2 {
constexpr std::uint32_t MMS_Msk = 0x7U << 4;
constexpr std::uint32_t OIS1 = 1U << 8;
constexpr std::uint32_t OIS1N = 1U << 9;
}  // namespace TIM_CR2
namespace TIM_SMCR {
constexpr std::uint32_t SMS_Msk = 0x7U;
constexpr std::uint32_t TS_Msk = 0x7U << 4;
constexpr std::uint32_t MSM = 1U << 7;
constexpr std::uint32_t ETF_Msk = 0xFU << 8;
constexpr std::uint32_t ETPS_Msk = 0x3U << 12;
constexpr std::uint32_t ECE = 1U << 14;
constexpr std::uint32_t ETP = 1U << 15;
}  // namespace TIM_SMCR
namespace TIM_DIER {
constexpr std::uint32_t UIE = 1U << 0;
constexpr std::uint32_t CC1IE = 1U << 1;
constexpr std::uint32_t COMIE = 1U << 5;
constexpr std::uint32_t TIE = 1U << 6;
constexpr std::uint32_t BIE = 1U << 7;
}  // namespace TIM_DIER
namespace TIM_SR {
// UIF, CC1IF, COMIF, TIF and BIF have the same bit positions as their enables in TIM_DIER, so SR &
// DIER gives the pending interrupts of these sources directly.
constexpr std::uint32_t UIF = 1U << 0;
constexpr std::uint32_t CC1IF = 1U << 1;
constexpr std::uint32_t CC2IF = 1U << 2;
constexpr std::uint32_t CC3IF = 1U << 3;
constexpr std::uint32_t CC4IF = 1U << 4;
constexpr std::uint32_t COMIF = 1U << 5;
constexpr std::uint32_t TIF = 1U << 6;
constexpr std::uint32_t BIF = 1U << 7;
}  // namespace TIM_SR
namespace TIM_CCMR {
// The fields of one channel fill one byte. Each CCMR register holds two channels, so shift the
// register right by 8 before using these masks on the second one.
constexpr std::uint32_t CC1S_Msk = 0x3U;
constexpr std::uint32_t OC1FE = 1U << 2;
constexpr std::uint32_t OC1PE = 1U << 3;
constexpr std::uint32_t OC1M_Pos = 4;
constexpr std::uint32_t OC1M_Msk = 0x7U << OC1M_Pos;
constexpr std::uint32_t OC1CE = 1U << 7;
}  // namespace TIM_CCMR
namespace TIM_CCER {
constexpr std::uint32_t CC1E = 1U << 0;
constexpr std::uint32_t CC1P = 1U << 1;
constexpr std::uint32_t CC1NE = 1U << 2;
constexpr std::uint32_t CC1NP = 1U << 3;
// CC1E repeated every four bits for channels 1 to 4: bits 0, 4, 8 and 12.
constexpr std::uint32_t CCxE_ALL = 0x1111U;
// Bits 2, 6 and 10 only, since channel 4 has no complementary output.
constexpr std::uint32_t CCxNE_ALL = 0x0444U;
}  // namespace TIM_CCER
namespace TIM_BDTR {
constexpr std::uint32_t DTG_Msk = 0xFFU;
constexpr std::uint32_t LOCK_Msk = 0x3U << 8;
constexpr std::uint32_t OSSI = 1U << 10;
constexpr std::uint32_t OSSR = 1U << 11;
constexpr std::uint32_t BKE = 1U << 12;
constexpr std::uint32_t BKP = 1U << 13;
constexpr std::uint32_t AOE = 1U << 14;
constexpr std::uint32_t MOE = 1U << 15;
}  // namespace TIM_BDTR

// ADC (RM0383 11.12)
namespace ADC_SR {
constexpr std::uint32_t AWD = 1U << 0;
constexpr std::uint32_t EOC = 1U << 1;
constexpr std::uint32_t JEOC = 1U << 2;
constexpr std::uint32_t STRT = 1U << 4;
constexpr std::uint32_t OVR = 1U << 5;
}  // namespace ADC_SR
namespace ADC_CR1 {
// Unlike the timer's, these enables don't line up with their flags in ADC_SR: AWD is bit 0 but
// AWDIE bit 6, EOC bit 1 but EOCIE bit 5. Test each pair on its own.
constexpr std::uint32_t AWDIE = 1U << 6;
constexpr std::uint32_t EOCIE = 1U << 5;
constexpr std::uint32_t JEOCIE = 1U << 7;
constexpr std::uint32_t SCAN = 1U << 8;
constexpr std::uint32_t DISCEN = 1U << 11;
// Holds the number of channels minus one, so 0 to 7 mean 1 to 8.
constexpr std::uint32_t DISCNUM_Pos = 13;
constexpr std::uint32_t DISCNUM_Msk = 0x7U << DISCNUM_Pos;
// Each step takes two bits off the result: 12 - 2 * code, from 12 bits at code 0 to 6 bits at code
// 3.
constexpr std::uint32_t RES_Pos = 24;
constexpr std::uint32_t RES_Msk = 0x3U << RES_Pos;
constexpr std::uint32_t OVRIE = 1U << 26;
}  // namespace ADC_CR1
namespace ADC_CR2 {
constexpr std::uint32_t ADON = 1U << 0;
constexpr std::uint32_t CONT = 1U << 1;
constexpr std::uint32_t DMA = 1U << 8;
constexpr std::uint32_t DDS = 1U << 9;
constexpr std::uint32_t EOCS = 1U << 10;
constexpr std::uint32_t ALIGN = 1U << 11;
constexpr std::uint32_t EXTSEL_Msk = 0xFU << 24;
constexpr std::uint32_t EXTEN_Msk = 0x3U << 28;
constexpr std::uint32_t SWSTART = 1U << 30;
}  // namespace ADC_CR2
namespace ADC_SQR1 {
// The length of the regular sequence minus one: 0 means one conversion and 15 means sixteen.
constexpr std::uint32_t L_Pos = 20;
constexpr std::uint32_t L_Msk = 0xFU << L_Pos;
}  // namespace ADC_SQR1
namespace ADC_CCR {
constexpr std::uint32_t ADCPRE_Msk = 0x3U << 16;
constexpr std::uint32_t VBATE = 1U << 22;
constexpr std::uint32_t TSVREFE = 1U << 23;
}  // namespace ADC_CCR

// DMA (RM0383 9.5)
namespace DMA_SxCR {
constexpr std::uint32_t EN = 1U << 0;
constexpr std::uint32_t DMEIE = 1U << 1;
constexpr std::uint32_t TEIE = 1U << 2;
constexpr std::uint32_t HTIE = 1U << 3;
constexpr std::uint32_t TCIE = 1U << 4;
constexpr std::uint32_t PFCTRL = 1U << 5;
constexpr std::uint32_t DIR_Msk = 0x3U << 6;
constexpr std::uint32_t CIRC = 1U << 8;
constexpr std::uint32_t PINC = 1U << 9;
constexpr std::uint32_t MINC = 1U << 10;
// PSIZE and MSIZE hold the base-2 logarithm of the item size: 1 << code gives 1, 2 or 4 bytes.
// Code 3 is reserved.
constexpr std::uint32_t PSIZE_Pos = 11;
constexpr std::uint32_t PSIZE_Msk = 0x3U << PSIZE_Pos;
constexpr std::uint32_t MSIZE_Pos = 13;
constexpr std::uint32_t MSIZE_Msk = 0x3U << MSIZE_Pos;
constexpr std::uint32_t PL_Msk = 0x3U << 16;
constexpr std::uint32_t DBM = 1U << 18;
constexpr std::uint32_t CT = 1U << 19;
constexpr std::uint32_t PBURST_Msk = 0x3U << 21;
constexpr std::uint32_t MBURST_Msk = 0x3U << 23;
constexpr std::uint32_t CHSEL_Msk = 0x7U << 25;
}  // namespace DMA_SxCR
namespace DMA_SxFCR {
constexpr std::uint32_t FTH_Msk = 0x3U;
constexpr std::uint32_t DMDIS = 1U << 2;
constexpr std::uint32_t FEIE = 1U << 7;
// FTH is 1 and DMDIS is clear, so a stream starts in direct mode. Bit 5 lies outside the fields
// named here.
constexpr std::uint32_t RESET_VALUE = 0x00000021U;
}  // namespace DMA_SxFCR
// Stream flags in LISR/HISR, relative to the stream's position.
namespace DMA_FLAG {
// Shift these by the stream's position: the four streams of a flag register start at bits 0, 6, 16
// and 22, so the spacing isn't even.
constexpr std::uint32_t FEIF = 1U << 0;
constexpr std::uint32_t DMEIF = 1U << 2;
constexpr std::uint32_t TEIF = 1U << 3;
constexpr std::uint32_t HTIF = 1U << 4;
constexpr std::uint32_t TCIF = 1U << 5;
// Binary 111101: the five flags above. Bit 1 is left out because no flag sits there.
constexpr std::uint32_t ALL = 0x3DU;
}  // namespace DMA_FLAG

// RTC (RM0383 17.6)
namespace RTC_TR {
constexpr std::uint32_t PM = 1U << 22;
// The set bits are the ones the register has: seconds in 0 to 6, minutes in 8 to 14, hours in 16
// to 21 and PM in 22. AND a value with it to drop the reserved bits.
constexpr std::uint32_t RESERVED_MASK = 0x007F7F7FU;
}  // namespace RTC_TR
namespace RTC_DR {
// Keeps the day in bits 0 to 5, the month in 8 to 12, the weekday in 13 to 15 and the year in 16
// to 23.
constexpr std::uint32_t RESERVED_MASK = 0x00FFFF3FU;
// 0x2101 >> 13 is weekday 1, and month and day are both 0x01.
constexpr std::uint32_t RESET_VALUE = 0x00002101U;  // Monday 1 January of year 0
}  // namespace RTC_DR
namespace RTC_CR {
constexpr std::uint32_t FMT = 1U << 6;
constexpr std::uint32_t BYPSHAD = 1U << 5;
constexpr std::uint32_t ADD1H = 1U << 16;
constexpr std::uint32_t SUB1H = 1U << 17;
constexpr std::uint32_t BKP = 1U << 18;
constexpr std::uint32_t POL = 1U << 20;
constexpr std::uint32_t OSEL_Msk = 0x3U << 21;
}  // namespace RTC_CR
namespace RTC_ISR {
constexpr std::uint32_t INITS = 1U << 4;
constexpr std::uint32_t RSF = 1U << 5;
constexpr std::uint32_t INITF = 1U << 6;
constexpr std::uint32_t INIT = 1U << 7;
// INIT and INITF are clear, so the calendar isn't held in initialisation mode after a reset.
constexpr std::uint32_t RESET_VALUE = 0x00000007U;
}  // namespace RTC_ISR
namespace RTC_PRER {
constexpr std::uint32_t RESET_VALUE = 0x007F00FFU;
}
namespace RTC_TAFCR {
constexpr std::uint32_t ALARMOUTTYPE = 1U << 18;
}

// USART (RM0383 19.6)
namespace USART_SR {
constexpr std::uint32_t RESET_VALUE = 0x000000C0U;  // TXE, TC
}
namespace USART_CR1 {
constexpr std::uint32_t RE = 1U << 2;
constexpr std::uint32_t TE = 1U << 3;
// With PCE set, the parity bit takes the place of the top data bit. Eight data bits with parity
// therefore need M set; with M clear only seven are left.
constexpr std::uint32_t PS = 1U << 9;
constexpr std::uint32_t PCE = 1U << 10;
constexpr std::uint32_t M = 1U << 12;
constexpr std::uint32_t UE = 1U << 13;
constexpr std::uint32_t OVER8 = 1U << 15;
}  // namespace USART_CR1
namespace USART_CR2 {
// The codes aren't in order of length: 0 is 1 stop bit, 1 is 0.5, 2 is 2 and 3 is 1.5.
constexpr std::uint32_t STOP_Msk = 0x3U << 12;
}
namespace USART_CR3 {
constexpr std::uint32_t RTSE = 1U << 8;
constexpr std::uint32_t CTSE = 1U << 9;
}  // namespace USART_CR3

// I2C (RM0383 18.6)
namespace I2C_CR1 {
constexpr std::uint32_t PE = 1U << 0;
constexpr std::uint32_t ENGC = 1U << 6;
constexpr std::uint32_t NOSTRETCH = 1U << 7;
constexpr std::uint32_t SWRST = 1U << 15;
}  // namespace I2C_CR1
namespace I2C_CCR {
// What one count is worth depends on the two bits below: an SCL period is 2 * CCR peripheral
// clocks in standard mode, 3 * CCR with FS, and 25 * CCR with FS and DUTY.
constexpr std::uint32_t CCR_Msk = 0xFFFU;
constexpr std::uint32_t DUTY = 1U << 14;
constexpr std::uint32_t FS = 1U << 15;
}  // namespace I2C_CCR

}  // namespace vchip::bits
