// USART register fields (RM0383 19.6).
#ifndef F411_USART_H
#define F411_USART_H

#include <stdint.h>

namespace USART_BRR {
// With 16x oversampling the register holds the bus clock divided by the baud rate, in sixteenths
// of a bit: 16 MHz at 115200 baud rounds to 139 = 0x8B, mantissa 8 and fraction 11. With OVER8
// set, only the low three fraction bits count and bit 3 must stay 0.
constexpr uint32_t DIV_Fraction_Msk = 0xFU;
constexpr uint32_t DIV_Mantissa_Pos = 4;
constexpr uint32_t DIV_Mantissa_Msk = 0xFFFU << DIV_Mantissa_Pos;
}  // namespace USART_BRR

namespace USART_SR {
constexpr uint32_t RXNE = 1U << 5;
constexpr uint32_t TC = 1U << 6;
constexpr uint32_t TXE = 1U << 7;
constexpr uint32_t LBD = 1U << 8;
constexpr uint32_t CTS = 1U << 9;
// 0xC0: the transmitter starts out empty and idle, so a wait for TXE or TC before the first byte
// ends at once.
constexpr uint32_t RESET_VALUE = TXE | TC;  // RM0383 19.6.1
}  // namespace USART_SR

namespace USART_CR1 {
constexpr uint32_t SBK = 1U << 0;
constexpr uint32_t RWU = 1U << 1;
constexpr uint32_t RE = 1U << 2;
constexpr uint32_t TE = 1U << 3;
constexpr uint32_t IDLEIE = 1U << 4;
// RXNEIE, TCIE and TXEIE sit at the same positions as RXNE, TC and TXE in SR, so ANDing the two
// registers gives these pending sources.
constexpr uint32_t RXNEIE = 1U << 5;
constexpr uint32_t TCIE = 1U << 6;
constexpr uint32_t TXEIE = 1U << 7;
constexpr uint32_t PEIE = 1U << 8;
constexpr uint32_t PS = 1U << 9;
constexpr uint32_t PCE = 1U << 10;
constexpr uint32_t WAKE = 1U << 11;
// The parity bit takes the place of the top data bit, so eight data bits plus parity need M set as
// well as PCE.
constexpr uint32_t M = 1U << 12;
constexpr uint32_t UE = 1U << 13;
constexpr uint32_t OVER8 = 1U << 15;
// Bit 14 is reserved (RM0383 19.6.4).
constexpr uint32_t WRITABLE_Msk =
    SBK | RWU | RE | TE | IDLEIE | RXNEIE | TCIE | TXEIE | PEIE | PS | PCE | WAKE | M | UE | OVER8;
}  // namespace USART_CR1

namespace USART_CR2 {
constexpr uint32_t ADD_Msk = 0xFU;
constexpr uint32_t LBDL = 1U << 5;
// Enables the interrupt for SR's LBD, which is at bit 8, so the positions differ here.
constexpr uint32_t LBDIE = 1U << 6;
constexpr uint32_t LBCL = 1U << 8;
constexpr uint32_t CPHA = 1U << 9;
constexpr uint32_t CPOL = 1U << 10;
constexpr uint32_t CLKEN = 1U << 11;
constexpr uint32_t STOP_Msk = 0x3U << 12;
constexpr uint32_t LINEN = 1U << 14;
// Bits 4, 7 and 15 are reserved (RM0383 19.6.5).
constexpr uint32_t WRITABLE_Msk = ADD_Msk | LBDL | LBDIE | LBCL | CPHA | CPOL | CLKEN | STOP_Msk | LINEN;
}  // namespace USART_CR2

namespace USART_CR3 {
constexpr uint32_t EIE = 1U << 0;
constexpr uint32_t IREN = 1U << 1;
constexpr uint32_t IRLP = 1U << 2;
constexpr uint32_t HDSEL = 1U << 3;
constexpr uint32_t NACK = 1U << 4;
constexpr uint32_t SCEN = 1U << 5;
constexpr uint32_t DMAR = 1U << 6;
constexpr uint32_t DMAT = 1U << 7;
constexpr uint32_t RTSE = 1U << 8;
constexpr uint32_t CTSE = 1U << 9;
constexpr uint32_t CTSIE = 1U << 10;
constexpr uint32_t ONEBIT = 1U << 11;
// Bits 0 to 11 without a gap, so a plain literal covers them.
constexpr uint32_t WRITABLE_Msk = 0x0FFFU;  // EIE .. ONEBIT (RM0383 19.6.6)
}  // namespace USART_CR3

// USART_GTPR: the IrDA/smartcard prescaler and the smartcard guard time.
namespace USART_GTPR {
// Smartcard mode uses only the low five bits; IrDA low-power mode uses all eight.
constexpr uint32_t PSC_Msk = 0xFFU;
constexpr uint32_t GT_Pos = 8;
constexpr uint32_t GT_Msk = 0xFFU << GT_Pos;
}  // namespace USART_GTPR

#endif  // F411_USART_H
