// Character table of the seven-segment display: the segment code of every
// byte value (bit 7 = a ... bit 1 = g, bit 0 = dp, always clear).
#ifndef ZORDISPLAYDICTIONARY_H
#define ZORDISPLAYDICTIONARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const uint8_t charToSegmDictionary[256];

#ifdef __cplusplus
}
#endif

#endif  // ZORDISPLAYDICTIONARY_H
