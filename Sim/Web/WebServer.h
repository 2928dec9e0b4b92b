// The browser view's server: the page at "/" with its script and styles, and
// a WebSocket at "/ws" through which every tab receives the board's state
// and sends its inputs. It runs on its own thread; the board's thread hands
// it states and takes inputs from a bounded queue, and never waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "InputQueue.h"

namespace web {

struct WebServerLimits {
  // A tab whose connection takes no more bytes for this long reads nothing:
  // it is closed.
  std::chrono::milliseconds writeStall{10'000};
};

class WebServer {
 public:
  // Listens on `address`:`port` (port 0: any free port). Throws
  // std::runtime_error saying why when it cannot. Requests must name this
  // server in their Host header: a loopback name (localhost, 127.0.0.1,
  // [::1]) or `address`, with the port; any IP address when `address` is
  // the wildcard (0.0.0.0, ::). Others are refused (403), so that a page
  // whose name is made to point here (DNS rebinding) cannot use it.
  WebServer(const std::string& address, std::uint16_t port, InputQueue& inputs, WebServerLimits limits = {});
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;
  // Closes every connection and stops the thread.
  ~WebServer();

  // "http://127.0.0.1:8080/"
  std::string url() const;
  // Sends a state to every tab. Any thread; a tab that is still busy with an
  // earlier state gets only the latest one.
  void publish(std::string stateJson);
  // The stop signal that has arrived (SIGINT, SIGTERM), or 0.
  int stopSignal() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
