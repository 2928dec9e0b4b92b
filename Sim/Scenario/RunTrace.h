// A readable account of a run, in time order: what the display shows, the
// beeps with their times, what the person did (keys, knobs, a failed
// crystal) and a halt of the processor. The same run gives the same account,
// byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Target.h"

namespace scenario {

enum class TraceDetail {
  Settled,  // displays shown for the display's persistence (20 ms) or longer, as a person sees them
  EveryMs,  // every change of the display, sampled once per ms of virtual time
};

class RunTrace {
 public:
  // A display must stay this long to count as seen.
  static constexpr board::TimeUs kSettleUs = 20'000;

  explicit RunTrace(std::ostream& out, TraceDetail detail = TraceDetail::Settled);

  // Reports what has changed on the board since the previous sample, up to
  // the target's present time.
  void sample(const sim::Target& target);
  // Something the person did at `time` ("press S1", "knob RES2 2").
  void input(board::TimeUs time, const std::string& text);
  // Writes what is still held back; a display shown less than the settling
  // time at the end was not seen.
  void finish();
  // Also hands each line written, with its time, to `listener`.
  void setListener(std::function<void(board::TimeUs, const std::string&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  struct Event {
    board::TimeUs time;
    std::uint64_t order;
    std::string text;
  };
  struct Candidate {
    std::string shown;  // as a person reads it
    board::TimeUs since;
    std::uint64_t order;
  };

  void add(board::TimeUs time, std::uint64_t order, std::string text);
  // Writes the events that nothing undecided can come before.
  void flush();
  void print(board::TimeUs time, const std::string& text);

  std::ostream& out_;
  board::TimeUs settleUs_;
  std::vector<Event> pending_;
  std::uint64_t nextOrder_ = 0;
  std::optional<Candidate> candidate_;  // the display now, maybe not settled yet
  std::optional<std::string> shown_;    // the last display reported
  std::size_t beepsStarted_ = 0;
  std::size_t beepsEnded_ = 0;
  bool haltReported_ = false;
  std::function<void(board::TimeUs, const std::string&)> listener_;
};

}  // namespace scenario
