// The browser view: the board at real-time pace, served as a page to any
// number of tabs on this computer (or wherever the address given reaches).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "Pacer.h"
#include "Target.h"

namespace web {

struct WebUiOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  live::Speed speed = live::Speed::RealTime;
};

// Serves the board on `target` until SIGINT or SIGTERM (returns 128 + the
// signal). Prints the page's address on `out` first; if the processor
// halted, the reason goes to standard error at the end. Throws
// std::runtime_error when the address cannot be served.
int runWebUi(sim::Target& target, const WebUiOptions& options, std::ostream& out);

// "[ADDR:]PORT" as the command line gives it: the address and port, or a
// message saying what is wrong.
struct WebAddress {
  std::string address;
  std::uint16_t port = 0;
  std::string error;
};
WebAddress parseWebAddress(const std::string& text);

}  // namespace web
