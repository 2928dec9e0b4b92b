// The four digits drawn as seven-segment figures in three text lines.
#pragma once

#include <array>
#include <string>

#include "BoardTypes.h"

namespace calcsim {

// Each digit is three columns wide plus a column for its point:
//     _     _
//    |_|   |_|.
//    |_|.  |_|
// With `ansi`, lit segments are bright red and dark ones dim grey, so the
// figure's shape shows; without, dark segments are blank.
std::array<std::string, 3> drawDigits(const board::DisplayState& shown, bool ansi);

}  // namespace calcsim
