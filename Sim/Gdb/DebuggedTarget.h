// A target with a GDB server on it: runs go through the debugging session,
// so that the debugger holds and resumes the processor; the board, the
// scenario and the live view see virtual time stand still meanwhile.
#pragma once

#include <memory>
#include <string>

#include "Connection.h"
#include "DebugTarget.h"
#include "Session.h"
#include "Target.h"

namespace gdb {

class DebuggedTarget final : public sim::Target {
 public:
  // `debug` is `inner` seen by the debugger. `holdWaitMs`: how long one
  // run waits for the debugger while it holds the processor (negative: as
  // long as it holds it; a live view gives a frame's time).
  DebuggedTarget(std::unique_ptr<sim::Target> inner, DebugTarget& debug, const Endpoint& endpoint,
                 int holdWaitMs);
  ~DebuggedTarget() override;

  board::Board& board() override { return inner_->board(); }
  const board::Board& board() const override { return inner_->board(); }
  board::TimeUs now() const override { return inner_->now(); }
  void runUntil(board::TimeUs time) override { session_->runUntil(time, holdWaitMs_); }
  bool halted() const override { return inner_->halted(); }
  std::string haltReason() const override { return inner_->haltReason(); }
  std::string kind() const override { return inner_->kind(); }
  std::string debuggerHold() const override { return session_->holdText(); }
  const soc::ExceptionTrace* exceptionTrace() const override { return inner_->exceptionTrace(); }
  bool stepBack(board::TimeUs us) override { return inner_->stepBack(us); }
  std::optional<board::TimeUs> historyStart() const override { return inner_->historyStart(); }

  const Session& session() const { return *session_; }

 private:
  std::unique_ptr<sim::Target> inner_;
  std::unique_ptr<Session> session_;
  int holdWaitMs_;
};

}  // namespace gdb
