// I2C register fields (RM0383 18.6).
#ifndef F411_I2C_H
#define F411_I2C_H

#include <stdint.h>

namespace I2C_CR1 {
constexpr uint32_t PE = 1U << 0;
constexpr uint32_t ENGC = 1U << 6;
constexpr uint32_t NOSTRETCH = 1U << 7;
constexpr uint32_t SWRST = 1U << 15;
}  // namespace I2C_CR1

namespace I2C_CR2 {
constexpr uint32_t FREQ_Msk = 0x3FU;  // the APB1 clock in MHz, 2..50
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
}  // namespace I2C_TRISE

#endif  // F411_I2C_H
