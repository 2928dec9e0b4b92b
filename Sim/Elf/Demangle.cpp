/*
 * Demangles names that begin with _Z through the C++ ABI library and returns the name unchanged
 * when that fails.
 */
#include "Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace elf {

std::string demangle(const std::string& name) {
  // Without this test a plain name such as "i" would be read as an encoded type and come back as
  // "int".
  if (name.rfind("_Z", 0) != 0) return name;
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : name;
}

}  // namespace elf
