// The host build of the firmware on the native core, against the board
// model: the Target that the front ends drive. Construction is power-on
// (the firmware is loaded afresh), destruction power-off.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "KnobPositions.h"
#include "Target.h"

namespace native {
class NativeCore;
}  // namespace native

namespace host {

class HostTarget final : public sim::Target {
 public:
  // Throws std::runtime_error when the board cannot be powered (the
  // firmware image missing or unloadable, the address windows taken,
  // another board running in this process).
  HostTarget(const sim::TargetOptions& options, const std::string& firmwarePath);
  ~HostTarget() override;

  board::Board& board() override { return board_; }
  const board::Board& board() const override { return board_; }
  sim::TimeUs now() const override;
  void runUntil(sim::TimeUs time) override;
  bool halted() const override;
  std::string haltReason() const override;
  std::string kind() const override { return "host"; }
  const soc::ExceptionTrace* exceptionTrace() const override;

  // The chip model's notes and the halt, each with its time and place.
  std::vector<std::string> diagnostics() const;
  // A global or function of the loaded firmware (null if it has none).
  void* firmwareSymbol(const char* name) const;
  // Simulated seconds per second of wall time spent in runUntil.
  double speed() const;

  // The firmware image built with this program.
  static std::string defaultFirmwarePath();

 private:
  board::Board board_{sim::kKnobsAtPowerUp};
  std::unique_ptr<native::NativeCore> core_;
};

// The host build of the firmware on the native core. `firmwarePath` empty:
// the firmware built with this program.
std::unique_ptr<sim::Target> makeHostTarget(const sim::TargetOptions& options,
                                            const std::string& firmwarePath = {});

}  // namespace host
