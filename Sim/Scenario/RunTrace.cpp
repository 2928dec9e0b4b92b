#include "RunTrace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>
#include <vector>

#include "DisplayText.h"
#include "Units.h"

namespace scenario {

void RunTrace::sample(const sim::Target& target) {
  const board::Board& board = target.board();
  const board::TimeUs now = target.now();

  // Beep events in time order; where one beep gives way to the next, its
  // end comes first.
  struct Event {
    board::TimeUs time;
    std::size_t order;
    std::string text;
  };
  std::vector<Event> events;
  const auto& beeps = board.beeps();
  for (; beepsStarted_ < beeps.size(); ++beepsStarted_) {
    const board::Beep& beep = beeps[beepsStarted_];
    events.push_back({beep.startUs, 2 * beepsStarted_ + 1, "beep " + formatNumber(beep.hz, 2) + " Hz"});
  }
  for (; beepsEnded_ < beeps.size() && beeps[beepsEnded_].endUs; ++beepsEnded_) {
    const board::Beep& beep = beeps[beepsEnded_];
    events.push_back({*beep.endUs, 2 * beepsEnded_ + 2,
                      "beep ends after " + formatMs(*beep.endUs - beep.startUs) + " ms"});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return std::tie(a.time, a.order) < std::tie(b.time, b.order);
  });
  for (const Event& event : events) print(event.time, event.text);

  const board::DisplayState shown = board.display(now);
  if (shown_ != shown) {
    shown_ = shown;
    print(now, "display \"" + describeDisplay(shown) + "\"");
  }
  if (!haltReported_ && target.halted()) {
    haltReported_ = true;
    print(now, "halted: " + target.haltReason());
  }
}

void RunTrace::print(board::TimeUs time, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8" PRIu64 ".%03u ms  ", time / 1000,
                static_cast<unsigned>(time % 1000));
  out_ << stamp << text << '\n';
}

}  // namespace scenario
