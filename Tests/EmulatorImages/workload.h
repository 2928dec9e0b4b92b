/* A computation in single and double precision (the double arithmetic in
   software on the Cortex-M4), built into a test image and into the host
   test alike: the emulated run must give the same bits. */
#ifndef WORKLOAD_H
#define WORKLOAD_H

#include <stdint.h>

static inline double workload(int steps) {
  double sum = 0.0;
  float f = 1.0f;
  for (int i = 1; i <= steps; ++i) {
    const double x = 1.0 / (double)i * 1000000.0;
    const uint32_t whole = (uint32_t)x;
    sum += (whole & 1U) ? x * 0.5 : -x / 3.0;
    if (sum > 1e6) {
      sum -= 12345.678;
    } else if (sum < -1e6) {
      sum += 23456.789;
    }
    f = f * 1.0009765625f + (float)(i % 7) * 0.25f;
    if (f > 1000.0f) f = f / 3.0f;
  }
  return sum + (double)f;
}

#endif
