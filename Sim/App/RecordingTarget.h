// A target with recorders attached to its board (pin traces, audio): they
// see the whole run and are finished, then detached, when it ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Target.h"

namespace calcsim {

class RecordingTarget final : public sim::Target {
 public:
  // `failed` (if given) is set when a recorder cannot finish its file, so
  // that the command reports the run as not completed.
  explicit RecordingTarget(std::unique_ptr<sim::Target> inner, std::shared_ptr<bool> failed = {});
  RecordingTarget(const RecordingTarget&) = delete;
  RecordingTarget& operator=(const RecordingTarget&) = delete;
  // Finishes the recorders (a failure is reported on standard error), then
  // detaches them before the target goes.
  ~RecordingTarget() override;

  // Attaches `recorder` to the board; `finish` (if any) is called with the
  // run's last time when the run ends, and may throw to report a failure.
  void record(std::unique_ptr<board::BoardObserver> recorder,
              std::function<void(board::TimeUs end)> finish = {});

  // Runs `action` with the run's last time when the run ends, after the
  // recorders have finished.
  void atEnd(std::function<void(board::TimeUs end)> action);
  const sim::Target& inner() const { return *inner_; }

  board::Board& board() override { return inner_->board(); }
  const board::Board& board() const override { return inner_->board(); }
  board::TimeUs now() const override { return inner_->now(); }
  void runUntil(board::TimeUs time) override { inner_->runUntil(time); }
  bool halted() const override { return inner_->halted(); }
  std::string haltReason() const override { return inner_->haltReason(); }
  std::string kind() const override { return inner_->kind(); }
  std::string debuggerHold() const override { return inner_->debuggerHold(); }
  const soc::ExceptionTrace* exceptionTrace() const override { return inner_->exceptionTrace(); }
  bool stepBack(board::TimeUs us) override { return inner_->stepBack(us); }
  std::optional<board::TimeUs> historyStart() const override { return inner_->historyStart(); }

 private:
  struct Recorder {
    std::unique_ptr<board::BoardObserver> observer;
    std::function<void(board::TimeUs)> finish;
  };

  std::unique_ptr<sim::Target> inner_;
  std::vector<Recorder> recorders_;
  std::vector<std::function<void(board::TimeUs)>> endActions_;
  std::shared_ptr<bool> failed_;
};

}  // namespace calcsim
