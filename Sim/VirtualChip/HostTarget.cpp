/*
 * Joins a board model to a virtual chip and presents the pair as one Target. BoardWiring carries
 * the chip's pin, analog and tone traffic to the board, while HostTarget forwards time, halt state
 * and diagnostics from the chip. The front end and the chip thus share a single Board.
 */
#include "HostTarget.h"

#include "BoardLink.h"
#include "Chip.h"

namespace sim {

namespace {

// The chip's pins, ADC inputs and buzzer output wired to the board model.
class BoardWiring final : public vchip::BoardLink {
 public:
  explicit BoardWiring(board::Board& board) : board_(board) {}
  void driveOutput(TimeUs time, board::PinId pin, bool high) override { board_.driveOutput(time, pin, high); }
  void releaseOutput(TimeUs time, board::PinId pin) override { board_.releaseOutput(time, pin); }
  board::Level inputLevel(board::PinId pin) const override { return board_.inputLevel(pin); }
  std::uint16_t analogReading(int channel) const override { return board_.analogReading(channel); }
  void setTone(TimeUs time, double hz) override { board_.setTone(time, hz); }

 private:
  board::Board& board_;
};

// Only these two options concern the chip; ChipOptions' other fields, if any, are left as
// constructed.
vchip::ChipOptions chipOptions(const TargetOptions& options) {
  vchip::ChipOptions chip;
  chip.lseFault = options.lseFault;
  chip.tickStartMs = options.tickStartMs;
  return chip;
}

}  // namespace

// Members are built in the header's order, board_, wiring_, chip_, because each is handed a
// reference to the one before. Destruction runs backwards, so the chip goes first.
HostTarget::HostTarget(const TargetOptions& options, const std::string& firmwarePath)
    : wiring_(std::make_unique<BoardWiring>(board_)),
      chip_(std::make_unique<vchip::Chip>(chipOptions(options), *wiring_,
                                          firmwarePath.empty() ? defaultFirmwarePath() : firmwarePath)) {}

// Defined here because the unique_ptr members need Chip and BoardLink complete to delete them.
HostTarget::~HostTarget() = default;

TimeUs HostTarget::now() const {
  return chip_->now();
}
void HostTarget::runUntil(TimeUs time) {
  chip_->runUntil(time);
}
bool HostTarget::halted() const {
  return chip_->halted();
}
std::string HostTarget::haltReason() const {
  return chip_->haltReason();
}
const std::vector<std::string>& HostTarget::diagnostics() const {
  return chip_->diagnostics();
}
void* HostTarget::firmwareSymbol(const char* name) const {
  return chip_->firmwareSymbol(name);
}

std::string HostTarget::defaultFirmwarePath() {
  return CALC_HOST_FIRMWARE;
}

std::unique_ptr<Target> makeHostTarget(const TargetOptions& options, const std::string& firmwarePath) {
  return std::make_unique<HostTarget>(options, firmwarePath);
}

}  // namespace sim
