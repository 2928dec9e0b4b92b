// The GDB server's sockets (plain POSIX TCP): a listening socket on the
// address and port asked for, and at most one debugger connected at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace gdb {

struct Endpoint {
  std::string address = "127.0.0.1";  // IPv4 dotted quad
  std::uint16_t port = 0;             // 0: any free port
};

// "[ADDR:]PORT", or a message saying what is wrong with it.
std::variant<Endpoint, std::string> parseEndpoint(std::string_view text);

class Listener {
 public:
  // Throws std::runtime_error saying why the socket cannot listen.
  explicit Listener(const Endpoint& endpoint);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The port listened on (the one chosen when 0 was asked for).
  std::uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }

  struct Input {
    bool connected = false;     // a debugger has just connected
    bool disconnected = false;  // the debugger has gone (or was dropped)
    std::string bytes;          // what it sent
  };
  // Waits up to `timeoutMs` (-1: no limit) for a debugger to connect or
  // for bytes from the one connected.
  Input poll(int timeoutMs);
  bool connected() const { return client_ >= 0; }
  // Sends everything (a debugger that stops reading is dropped).
  void send(std::string_view bytes);
  void disconnect();

 private:
  int listener_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  std::string address_;
};

}  // namespace gdb
