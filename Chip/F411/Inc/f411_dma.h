// DMA controller register fields (RM0383 9.5).
#ifndef F411_DMA_H
#define F411_DMA_H

#include <stdint.h>

namespace DMA_SxCR {
constexpr uint32_t EN = 1U << 0;
constexpr uint32_t DMEIE = 1U << 1;
constexpr uint32_t TEIE = 1U << 2;
constexpr uint32_t HTIE = 1U << 3;
constexpr uint32_t TCIE = 1U << 4;
constexpr uint32_t PFCTRL = 1U << 5;
constexpr uint32_t DIR_Pos = 6;
constexpr uint32_t DIR_Msk = 0x3U << DIR_Pos;
constexpr uint32_t CIRC = 1U << 8;
constexpr uint32_t PINC = 1U << 9;
constexpr uint32_t MINC = 1U << 10;
constexpr uint32_t PSIZE_Pos = 11;
constexpr uint32_t PSIZE_Msk = 0x3U << PSIZE_Pos;
constexpr uint32_t MSIZE_Pos = 13;
constexpr uint32_t MSIZE_Msk = 0x3U << MSIZE_Pos;
constexpr uint32_t PINCOS = 1U << 15;
constexpr uint32_t PL_Msk = 0x3U << 16;
constexpr uint32_t DBM = 1U << 18;
constexpr uint32_t CT = 1U << 19;
constexpr uint32_t PBURST_Msk = 0x3U << 21;
constexpr uint32_t MBURST_Msk = 0x3U << 23;
constexpr uint32_t CHSEL_Pos = 25;
constexpr uint32_t CHSEL_Msk = 0x7U << CHSEL_Pos;
constexpr uint32_t WRITABLE_Msk = 0x0FEFFFFFU;  // all but bit 20 and bits 31:28, reserved
constexpr uint32_t DIR_M2M = 0x2U << 6;
// The stream's interrupt enables.
constexpr uint32_t IT_ALL = DMEIE | TEIE | HTIE | TCIE;
}  // namespace DMA_SxCR

namespace DMA_SxNDTR {
constexpr uint32_t NDT_Max = 0xFFFFU;
}  // namespace DMA_SxNDTR

// DMA_SxPAR, DMA_SxM0AR, DMA_SxM1AR: whole 32-bit addresses (RM0383 9.5.7
// .. 9.5.9).
namespace DMA_SxPAR {
constexpr uint32_t PAR_Msk = 0xFFFFFFFFU;
}  // namespace DMA_SxPAR

namespace DMA_SxMxAR {
constexpr uint32_t MxA_Msk = 0xFFFFFFFFU;
}  // namespace DMA_SxMxAR

namespace DMA_SxFCR {
constexpr uint32_t FTH_Msk = 0x3U << 0;
constexpr uint32_t DMDIS = 1U << 2;
constexpr uint32_t FS_Pos = 3;
constexpr uint32_t FS_EMPTY = 0x4U << FS_Pos;  // FS 100: the FIFO is empty
constexpr uint32_t FEIE = 1U << 7;
constexpr uint32_t RESET_VALUE = 0x00000021U;  // FTH 01, FS 100 (RM0383 9.5.10)
}  // namespace DMA_SxFCR

// DMA_LISR / DMA_HISR flags and the matching DMA_LIFCR / DMA_HIFCR clear
// bits of one stream, before the stream's offset: 0, 6, 16, 22 for streams
// 0..3 in the low registers and 4..7 in the high ones.
namespace DMA_xISR {
constexpr uint32_t FEIF = 1U << 0;
constexpr uint32_t DMEIF = 1U << 2;
constexpr uint32_t TEIF = 1U << 3;
constexpr uint32_t HTIF = 1U << 4;
constexpr uint32_t TCIF = 1U << 5;
constexpr uint32_t ALL = FEIF | DMEIF | TEIF | HTIF | TCIF;
}  // namespace DMA_xISR

#endif  // F411_DMA_H
