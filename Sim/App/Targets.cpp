#include "Targets.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "RecordingTarget.h"
#include "Target.h"

namespace calcsim {
namespace {

#ifdef CALCSIM_HAVE_EMULATOR
constexpr bool kHaveEmulator = true;
#else
constexpr bool kHaveEmulator = false;
#endif

std::unique_ptr<sim::Target> makeBareTarget(const sim::TargetOptions& targetOptions,
                                            const std::string& image) {
  if (image.empty()) return sim::makeHostTarget(targetOptions);
#ifdef CALCSIM_HAVE_EMULATOR
  return sim::makeImageTarget(targetOptions, image);
#else
  throw std::logic_error("no chip emulator in this build");
#endif
}

}  // namespace

std::variant<scenario::TargetFactory, std::string> makeTargetFactory(const AppOptions& options) {
  if (!options.image.empty()) {
    if (!kHaveEmulator)
      return std::string("this calcsim was built without the chip emulator: --image is not available");
    std::error_code error;
    if (!std::ifstream(options.image, std::ios::binary) ||
        std::filesystem::is_directory(options.image, error)) {
      return options.image + ": cannot read the flash image";
    }
  }
  return scenario::TargetFactory(
      [options](const sim::TargetOptions& targetOptions) -> std::unique_ptr<sim::Target> {
        auto target = std::make_unique<RecordingTarget>(makeBareTarget(targetOptions, options.image));
        // Recorders that the command line asks for (pin trace, audio) attach
        // here, with target->record(observer, finish).
        return target;
      });
}

}  // namespace calcsim
