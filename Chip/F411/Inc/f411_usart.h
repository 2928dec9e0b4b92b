// USART register fields (RM0383 19.6).
#ifndef F411_USART_H
#define F411_USART_H

#include <stdint.h>

namespace USART_BRR {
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
}  // namespace USART_SR

namespace USART_CR1 {
constexpr uint32_t RE = 1U << 2;
constexpr uint32_t TE = 1U << 3;
constexpr uint32_t TCIE = 1U << 6;
constexpr uint32_t TXEIE = 1U << 7;
constexpr uint32_t PS = 1U << 9;
constexpr uint32_t PCE = 1U << 10;
constexpr uint32_t M = 1U << 12;
constexpr uint32_t UE = 1U << 13;
constexpr uint32_t OVER8 = 1U << 15;
}  // namespace USART_CR1

namespace USART_CR2 {
constexpr uint32_t CLKEN = 1U << 11;
constexpr uint32_t STOP_Msk = 0x3U << 12;
constexpr uint32_t LINEN = 1U << 14;
}  // namespace USART_CR2

namespace USART_CR3 {
constexpr uint32_t IREN = 1U << 1;
constexpr uint32_t HDSEL = 1U << 3;
constexpr uint32_t SCEN = 1U << 5;
constexpr uint32_t RTSE = 1U << 8;
constexpr uint32_t CTSE = 1U << 9;
constexpr uint32_t ONEBIT = 1U << 11;
}  // namespace USART_CR3

#endif  // F411_USART_H
