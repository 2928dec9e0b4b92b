/*
 * Passes the clock, run, halt and diagnostic calls of a target on to a NativeCore, which is built
 * on the board held here. The object keeps no other state.
 */
#include "HostTarget.h"

#include "NativeCore.h"

namespace host {

// board_ is declared before core_, so it exists when the core is built on it and is destroyed
// after the core.
HostTarget::HostTarget(const sim::TargetOptions& options, const std::string& firmwarePath)
    : core_(std::make_unique<native::NativeCore>(
          options, board_, firmwarePath.empty() ? defaultFirmwarePath() : firmwarePath)) {}

// Defined here because unique_ptr needs the complete NativeCore type to delete it.
HostTarget::~HostTarget() = default;

sim::TimeUs HostTarget::now() const {
  return core_->now();
}
void HostTarget::runUntil(sim::TimeUs time) {
  core_->runUntil(time);
}
bool HostTarget::halted() const {
  return core_->halted();
}
std::string HostTarget::haltReason() const {
  return core_->haltReason();
}
const soc::ExceptionTrace* HostTarget::exceptionTrace() const {
  return core_->exceptionTrace();
}
std::vector<std::string> HostTarget::diagnostics() const {
  return core_->diagnostics();
}
void* HostTarget::firmwareSymbol(const char* name) const {
  return core_->firmwareSymbol(name);
}
double HostTarget::speed() const {
  return core_->speed();
}

std::string HostTarget::defaultFirmwarePath() {
  return CALC_HOST_FIRMWARE;
}

std::unique_ptr<sim::Target> makeHostTarget(const sim::TargetOptions& options,
                                            const std::string& firmwarePath) {
  return std::make_unique<HostTarget>(options, firmwarePath);
}

}  // namespace host
