// C++ names as a person reads them: "_ZN4Calc3addEv" is "Calc::add()".
#pragma once

#include <string>

namespace elf {

// The demangled form of a mangled name; any other name as it is.
std::string demangle(const std::string& name);

}  // namespace elf
