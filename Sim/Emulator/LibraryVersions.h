// The versions of the libraries the chip emulator runs with, as loaded at
// run time (a bug report carries them).
#pragma once

#include <string>

namespace emu {

// Unicorn, e.g. "2.1.1".
std::string unicornVersion();
// elfutils, whose libelf and libdw read the image, e.g. "0.188".
std::string elfutilsVersion();

}  // namespace emu
