// I2C register fields (RM0383 18.6).
#ifndef F411_I2C_H
#define F411_I2C_H

#include <stdint.h>

namespace I2C_CR1 {
constexpr uint32_t PE = 1U << 0;
constexpr uint32_t SMBUS = 1U << 1;
constexpr uint32_t SMBTYPE = 1U << 3;
constexpr uint32_t ENARP = 1U << 4;
constexpr uint32_t ENPEC = 1U << 5;
constexpr uint32_t ENGC = 1U << 6;
constexpr uint32_t NOSTRETCH = 1U << 7;
constexpr uint32_t START = 1U << 8;
constexpr uint32_t STOP = 1U << 9;
constexpr uint32_t ACK = 1U << 10;
constexpr uint32_t POS = 1U << 11;
constexpr uint32_t PEC = 1U << 12;
constexpr uint32_t ALERT = 1U << 13;
constexpr uint32_t SWRST = 1U << 15;
// Bits 2 and 14 are reserved (RM0383 18.6.1).
constexpr uint32_t WRITABLE_Msk =
    PE | SMBUS | SMBTYPE | ENARP | ENPEC | ENGC | NOSTRETCH | START | STOP | ACK | POS | PEC | ALERT | SWRST;
}  // namespace I2C_CR1

namespace I2C_CR2 {
constexpr uint32_t FREQ_Msk = 0x3FU;  // the APB1 clock in MHz, 2..50
constexpr uint32_t ITERREN = 1U << 8;
constexpr uint32_t ITEVTEN = 1U << 9;
constexpr uint32_t ITBUFEN = 1U << 10;
constexpr uint32_t DMAEN = 1U << 11;
constexpr uint32_t LAST = 1U << 12;
constexpr uint32_t WRITABLE_Msk = FREQ_Msk | ITERREN | ITEVTEN | ITBUFEN | DMAEN | LAST;  // RM0383 18.6.2
}  // namespace I2C_CR2

namespace I2C_OAR1 {
constexpr uint32_t ADD_Msk = 0x3FFU;
constexpr uint32_t ADDMODE = 1U << 15;
constexpr uint32_t BIT14 = 1U << 14;  // "should always be kept at 1 by software"
}  // namespace I2C_OAR1

namespace I2C_OAR2 {
constexpr uint32_t ENDUAL = 1U << 0;
constexpr uint32_t ADD2_Msk = 0x7FU << 1;
}  // namespace I2C_OAR2

namespace I2C_CCR {
constexpr uint32_t CCR_Msk = 0xFFFU;
constexpr uint32_t DUTY = 1U << 14;
constexpr uint32_t FS = 1U << 15;  // F/S: fast mode
}  // namespace I2C_CCR

namespace I2C_TRISE {
constexpr uint32_t TRISE_Msk = 0x3FU;
constexpr uint32_t RESET_VALUE = 0x0002U;  // RM0383 18.6.9
}  // namespace I2C_TRISE

namespace I2C_FLTR {
constexpr uint32_t DNF_Msk = 0xFU;
constexpr uint32_t ANOFF = 1U << 4;
}  // namespace I2C_FLTR

#endif  // F411_I2C_H
