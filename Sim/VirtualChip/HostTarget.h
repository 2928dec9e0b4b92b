// The host build of the firmware on the virtual chip, against the board
// model: the Target that the front ends drive. Construction is power-on
// (the firmware is loaded afresh), destruction power-off.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "Target.h"

namespace vchip {
class Chip;
class BoardLink;
}  // namespace vchip

namespace sim {

class HostTarget final : public Target {
 public:
  // Throws std::runtime_error when the chip cannot be powered (the firmware
  // image missing or unloadable, the address windows taken, another board
  // running in this process).
  HostTarget(const TargetOptions& options, const std::string& firmwarePath);
  ~HostTarget() override;

  board::Board& board() override { return board_; }
  const board::Board& board() const override { return board_; }
  TimeUs now() const override;
  void runUntil(TimeUs time) override;
  bool halted() const override;
  std::string haltReason() const override;
  std::string kind() const override { return "host"; }

  // Refused library calls, faults and the halt, each with its time.
  const std::vector<std::string>& diagnostics() const;
  // A global or function of the loaded firmware (null if it has none).
  void* firmwareSymbol(const char* name) const;

  // The firmware image built with this program.
  static std::string defaultFirmwarePath();

 private:
  board::Board board_;
  std::unique_ptr<vchip::BoardLink> wiring_;
  std::unique_ptr<vchip::Chip> chip_;
};

}  // namespace sim
