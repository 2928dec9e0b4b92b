// Decodes the display's pin traffic in a read-back trace the way the
// display's parts do: the shift register takes IC2_DATA on IC2_CLK's rising
// edge, the latch copies it on IC2_UPDATE's rising edge (a low output lights
// its segment), and the decoder lights the digit IC1_A/IC1_B select while
// IC1_EN is high.
#pragma once

#include <map>
#include <string>

#include "BoardTypes.h"
#include "TraceFiles.h"

namespace vcdtest {

inline board::DisplayState decodeDisplay(const tracefiles::Vcd& vcd) {
  std::map<std::string, bool> level;
  for (const auto& change : vcd.initial) level[change.name] = change.value == "1";
  std::uint8_t stages = 0;
  std::uint8_t outputs = 0xFF;
  board::DisplayState shown;
  for (const auto& change : vcd.changes) {
    const bool high = change.value == "1";
    const bool rising = high && !level[change.name];
    level[change.name] = high;
    if (change.name == "IC2_CLK" && rising) {
      stages = static_cast<std::uint8_t>(stages << 1 | (level["IC2_DATA"] ? 1 : 0));
    }
    if (change.name == "IC2_UPDATE" && rising) outputs = stages;
    if (level["IC1_EN"]) {
      const int select = (level["IC1_A"] ? 1 : 0) | (level["IC1_B"] ? 2 : 0);
      shown.digits[static_cast<std::size_t>(3 - select)] = static_cast<board::Segments>(~outputs);
    }
  }
  return shown;
}

}  // namespace vcdtest
