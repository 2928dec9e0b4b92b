/*
 * Runs the board on the calling thread in frames of 33 ms: take the tabs' inputs, run the board,
 * publish its state, sleep. The server's thread meets this loop only through the InputQueue and
 * the WebServer's methods. A halted processor does not end the loop; a stop signal does.
 */
#include "WebUi.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <cstdio>
#include <thread>

#include "BoardDriver.h"
#include "WebServer.h"

namespace web {
namespace {

using Clock = BoardDriver::Clock;
using std::chrono::milliseconds;

constexpr milliseconds kFramePeriod{33};  // about 30 states a second
// Leaves 8 ms of the frame for inputs and state.
constexpr milliseconds kRunBudget{25};    // wall time a frame may spend running the board
constexpr std::size_t kMaxInputsWaiting = 256;

}  // namespace

WebAddress parseWebAddress(const std::string& text) {
  WebAddress result;
  std::string port = text;
  // The last colon, since IPv6 addresses have their own: "[::1]:8080" gives ::1 and 8080, while
  // "8080" alone means 127.0.0.1.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    result.address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (result.address.size() > 2 && result.address.front() == '[' && result.address.back() == ']')
      result.address = result.address.substr(1, result.address.size() - 2);
    if (result.address.empty()) {
      result.error = "--web " + text + ": no address before the ':'";
      return result;
    }
    boost::system::error_code invalid;
    boost::asio::ip::make_address(result.address, invalid);
    if (invalid) {
      result.error = "--web " + text + ": '" + result.address +
                     "' is not an IP address (e.g. 127.0.0.1, 0.0.0.0 or [::1])";
      return result;
    }
  } else {
    result.address = "127.0.0.1";
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must fill the whole text: "80x" stops early, "-1" fails as unsigned, and 70000
  // parses but exceeds 65535.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
    result.error = "--web " + text + ": the port must be a number from 0 to 65535";
    return result;
  }
  result.port = static_cast<std::uint16_t>(value);
  return result;
}

int runWebUi(sim::Target& target, const WebUiOptions& options, std::ostream& out) {
  // Outside the block, because the server's destructor still pushes departures into it.
  InputQueue inputs(kMaxInputsWaiting);
  int signal = 0;
  {
    WebServer server(options.address, options.port, inputs);
    out << "calcsim: the board is at " << server.url() << " (Ctrl-C stops it)" << std::endl;
    BoardDriver driver(target, options.speed, false, Clock::now());
    while ((signal = server.stopSignal()) == 0) {
      const Clock::time_point frameStart = Clock::now();
      driver.takeInputs(inputs, frameStart);
      driver.advance(frameStart + kRunBudget);
      server.publish(stateJson(driver.state(Clock::now())));
      // Returns at once when the frame ran over; the next one simply starts late.
      std::this_thread::sleep_until(frameStart + kFramePeriod);
    }
  }
  if (target.halted()) {
    std::fprintf(stderr, "the processor halted (t = %.3f s): %s\n", static_cast<double>(target.now()) / 1e6,
                 target.haltReason().c_str());
  }
  // SIGINT (2) gives 130, SIGTERM (15) gives 143.
  return 128 + signal;
}

}  // namespace web
