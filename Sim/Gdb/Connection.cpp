/*
 * Turns a port argument into an endpoint and runs a listening TCP socket that serves one client at
 * a time. poll waits on the listener while nobody is connected and on the client afterwards, so
 * one call either accepts or reads. client_ at -1 marks that nobody is connected; a failed read or
 * send brings it back there, and the next poll accepts again.
 */
#include "Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace gdb {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kSendTimeoutMs = 5000;

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

std::variant<Endpoint, std::string> parseEndpoint(std::string_view text) {
  Endpoint endpoint;
  std::string_view port = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    endpoint.address = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr parsed{};
    if (inet_pton(AF_INET, endpoint.address.c_str(), &parsed) != 1)
      return "--gdb: '" + endpoint.address + "' is not an IPv4 address (e.g. 127.0.0.1)";
  }
  // Five digits at most keep stoul from throwing; "99999" gets past here and fails the range
  // check.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
    return "--gdb needs [ADDR:]PORT, e.g. 3333 or 127.0.0.1:3333 (0: any free port)";
  const unsigned long value = std::stoul(std::string(port));
  if (value > 65535) return "--gdb: port " + std::string(port) + " is out of range (0 to 65535)";
  endpoint.port = static_cast<std::uint16_t>(value);
  return endpoint;
}

Listener::Listener(const Endpoint& endpoint) : address_(endpoint.address) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error(systemError("GDB server: cannot create a socket"));
  const int yes = 1;
  // Lets a restarted server bind its port again while old connections linger in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  if (inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) {
    // The destructor does not run when the constructor throws, so the socket is closed here.
    close(listener_);
    throw std::runtime_error("GDB server: '" + endpoint.address + "' is not an IPv4 address");
  }
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 1) != 0) {
    // Built before close, which may overwrite errno.
    const std::string message =
        systemError("GDB server: cannot listen on " + endpoint.address + ":" + std::to_string(endpoint.port));
    close(listener_);
    throw std::runtime_error(message);
  }
  socklen_t length = sizeof address;
  // Port 0 lets the system choose; this reads back its choice.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() {
  disconnect();
  if (listener_ >= 0) close(listener_);
}

Listener::Input Listener::poll(int timeoutMs) {
  Input input;
  pollfd watched{connected() ? client_ : listener_, POLLIN, 0};
  const int ready = ::poll(&watched, 1, timeoutMs);
  if (ready <= 0 || watched.revents == 0) return input;
  if (!connected()) {
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client_ >= 0) {
      const int yes = 1;
      setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      input.connected = true;
    }
    return input;
  }
  char buffer[kReadChunk];
  const ssize_t count = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (count > 0) {
    input.bytes.assign(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    disconnect();
    input.disconnected = true;
  }
  return input;
}

void Listener::send(std::string_view bytes) {
  while (connected() && !bytes.empty()) {
    const ssize_t sent = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // The socket's buffer is full: wait for room, and drop a debugger that makes none within the
      // timeout.
      pollfd watched{client_, POLLOUT, 0};
      if (::poll(&watched, 1, kSendTimeoutMs) > 0) continue;
    }
    disconnect();
  }
}

void Listener::disconnect() {
  if (client_ >= 0) close(client_);
  client_ = -1;
}

}  // namespace gdb
