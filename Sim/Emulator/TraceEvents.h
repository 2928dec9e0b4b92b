// A Chrome trace-event file (JSON) of image runs, as ui.perfetto.dev and
// chrome://tracing open it: one process per run, with a thread of the
// main loop's screen calls, a thread of the exception handlers (a slice
// from each entry to its return), a counter of the service tick's cycles
// and the run's inputs, displays and beeps as instant events.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Profile.h"

namespace emu {

class TraceEvents final : public TimelineSink {
 public:
  // A new run begins: its events go to a process of their own.
  void beginRun(const std::string& label);
  void handlerSlice(int exception, const std::string& handler, soc::Ps begin, soc::Ps end,
                    std::uint64_t cycles) override;
  void screenSlice(const std::string& screen, soc::Ps begin, soc::Ps end) override;
  void serviceTick(soc::Ps end, std::uint64_t cycles) override;
  // Something the run did at `timeUs` ("press S1", "display 12.34", "beep").
  void instant(std::uint64_t timeUs, const std::string& text);

  void write(std::ostream& out) const;
  static std::string quoted(const std::string& text);

 private:
  void add(std::string event);
  std::vector<std::string> events_;
  int process_ = 0;
};

}  // namespace emu
