/*
 * Forwards a run to the wrapped target and owns the observers attached to its board. Destruction
 * ends the run: finish callbacks come first, then the end actions, each in the order they were
 * added and with the wrapped target's time.
 */
#include "RecordingTarget.h"

#include <exception>
#include <iostream>
#include <stdexcept>

namespace calcsim {

RecordingTarget::RecordingTarget(std::unique_ptr<sim::Target> inner, std::shared_ptr<bool> failed)
    : inner_(std::move(inner)), failed_(std::move(failed)) {
  if (!inner_) throw std::invalid_argument("a recording target needs a target");
}

RecordingTarget::~RecordingTarget() {
  for (Recorder& recorder : recorders_) {
    try {
      if (recorder.finish) recorder.finish(inner_->now());
    } catch (const std::exception& error) {
      std::cerr << "calcsim: " << error.what() << '\n';
      if (failed_) *failed_ = true;
    }
    // Reached even after a failed finish: recorders_ is destroyed before inner_, so the board
    // would otherwise keep a dangling pointer.
    inner_->board().removeObserver(recorder.observer.get());
  }
  for (const auto& action : endActions_) {
    try {
      action(inner_->now());
    } catch (const std::exception& error) {
      // failed_ stays as it is here; an action that must fail the run sets the flag itself.
      std::cerr << "calcsim: " << error.what() << '\n';
    }
  }
}

void RecordingTarget::atEnd(std::function<void(board::TimeUs end)> action) {
  endActions_.push_back(std::move(action));
}

void RecordingTarget::record(std::unique_ptr<board::BoardObserver> recorder,
                             std::function<void(board::TimeUs end)> finish) {
  inner_->board().addObserver(recorder.get());
  recorders_.push_back(Recorder{std::move(recorder), std::move(finish)});
}

}  // namespace calcsim
