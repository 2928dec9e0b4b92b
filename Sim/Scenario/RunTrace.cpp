/*
 * Collects display changes, beeps, inputs and a halt as events and writes them sorted by time. A
 * display counts only once it has stayed long enough, yet is reported at the time it first
 * appeared, so later events wait in a pending list until it is decided. Samples must come in time
 * order, and finish() must end the run to release what still waits.
 */
#include "RunTrace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>

#include "DisplayText.h"
#include "Units.h"

namespace scenario {

RunTrace::RunTrace(std::ostream& out, TraceDetail detail)
    : out_(out), settleUs_(detail == TraceDetail::Settled ? kSettleUs : 0) {}

void RunTrace::sample(const sim::Target& target) {
  const board::Board& board = target.board();
  const board::TimeUs now = target.now();

  // Beeps; where one beep gives way to the next, its end comes first.
  // Counted since power-on: the board may have dropped those reported.
  const auto& beeps = board.beeps();
  const std::size_t dropped = board.beepsDropped();
  const std::size_t total = dropped + beeps.size();
  beepsStarted_ = std::max(beepsStarted_, dropped);
  beepsEnded_ = std::max(beepsEnded_, dropped);
  for (; beepsStarted_ < total; ++beepsStarted_) {
    const board::Beep& beep = beeps[beepsStarted_ - dropped];
    // Beep k starts at order 2k + 1 and ends at 2k + 2, so at equal times the end of beep 0 (2)
    // sorts before the start of beep 1 (3).
    add(beep.startUs, nextOrder_ + 2 * beepsStarted_ + 1, "beep " + formatNumber(beep.hz, 2) + " Hz");
  }
  for (; beepsEnded_ < total && beeps[beepsEnded_ - dropped].endUs; ++beepsEnded_) {
    const board::Beep& beep = beeps[beepsEnded_ - dropped];
    add(*beep.endUs, nextOrder_ + 2 * beepsEnded_ + 2,
        "beep ends after " + formatMs(*beep.endUs - beep.startUs) + " ms");
  }
  // The highest order used above is 2 * total, so this step keeps later events behind the beeps.
  nextOrder_ += 2 * total + 2;

  const std::string shown = "\"" + describeDisplay(board.display(now)) + "\"";
  // A changed text restarts the wait, and the order is taken now, when the display appears, not
  // when it settles.
  if (!candidate_ || candidate_->shown != shown) candidate_ = Candidate{shown, now, nextOrder_++};
  if (shown_ != candidate_->shown && now - candidate_->since >= settleUs_) {
    shown_ = candidate_->shown;
    add(candidate_->since, candidate_->order, "display " + candidate_->shown);
  }
  if (!haltReported_ && target.halted()) {
    haltReported_ = true;
    add(now, nextOrder_++, "halted: " + target.haltReason());
  }
  flush();
}

void RunTrace::input(board::TimeUs time, const std::string& text) {
  add(time, nextOrder_++, text);
  flush();
}

void RunTrace::finish() {
  // Without a candidate nothing is undecided, so flush() writes all that is pending.
  candidate_.reset();
  flush();
}

void RunTrace::add(board::TimeUs time, std::uint64_t order, std::string text) {
  pending_.push_back(Event{time, order, std::move(text)});
}

void RunTrace::flush() {
  std::sort(pending_.begin(), pending_.end(), [](const Event& a, const Event& b) {
    return std::tie(a.time, a.order) < std::tie(b.time, b.order);
  });
  // A display not yet settled may still be reported at its own time.
  const bool undecided = candidate_ && shown_ != candidate_->shown;
  auto ready = pending_.begin();
  while (ready != pending_.end() && (!undecided || std::tie(ready->time, ready->order) <
                                                       std::tie(candidate_->since, candidate_->order))) {
    print(ready->time, ready->text);
    ++ready;
  }
  pending_.erase(pending_.begin(), ready);
}

void RunTrace::print(board::TimeUs time, const std::string& text) {
  char stamp[32];
  // 1234567 us is written as 1234.567 ms.
  std::snprintf(stamp, sizeof stamp, "%8" PRIu64 ".%03u ms  ", time / 1000,
                static_cast<unsigned>(time % 1000));
  out_ << stamp << text << '\n';
  if (listener_) listener_(time, text);
}

}  // namespace scenario
