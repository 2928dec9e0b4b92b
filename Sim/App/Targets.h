// The targets calcsim runs: the firmware built for this computer on the
// native core, or the flash image on the emulated chip; each with the
// recorders the command line asks for attached to its board.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "CommandLine.h"
#include "ScenarioFiles.h"

namespace calcsim {

class ExecutionOutputs;

// A factory of fresh targets (one per run), or a message saying why the
// options cannot be served.
// `recordingFailed` is set when a recording cannot be completed. `outputs`
// (if given) follows each run of the image.
std::variant<scenario::TargetFactory, std::string> makeTargetFactory(
    const AppOptions& options, const std::shared_ptr<bool>& recordingFailed,
    ExecutionOutputs* outputs = nullptr);

}  // namespace calcsim
