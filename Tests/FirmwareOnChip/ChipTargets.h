// The two targets the chip tests measure: the host build on the native core
// and the flash image on the emulated chip, which is skipped when it is not
// built and under the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HostTarget.h"
#include "ImageTarget.h"
#include "Target.h"

namespace chiptest {

struct TargetKind {
  std::string name;
  std::function<std::unique_ptr<sim::Target>(const sim::TargetOptions&)> make;
};

// Failure messages name the target.
inline void PrintTo(const TargetKind& kind, std::ostream* out) {
  *out << kind.name;
}

inline std::vector<TargetKind> targetKinds() {
  return {
      {"host", [](const sim::TargetOptions& options) { return host::makeHostTarget(options); }},
      {"image",
       [](const sim::TargetOptions& options) { return emu::makeImageTarget(options, CALC_FIRMWARE_ELF); }},
  };
}

// Why the target cannot run here; empty when it can.
inline std::string unavailable(const TargetKind& kind) {
  if (kind.name != "image") return {};
#if defined(__SANITIZE_ADDRESS__)
  return "the flash image runs in the build without sanitizers";
#else
  if (!std::filesystem::exists(CALC_FIRMWARE_ELF))
    return std::string("no flash image at ") + CALC_FIRMWARE_ELF;
  return {};
#endif
}

}  // namespace chiptest
