// The browser view's server on loopback, spoken to in raw HTTP and
// WebSocket frames as a hostile page or a careless client would: requests
// that do not name the server, a burst of messages, a tab that reads
// nothing, bytes meant for a terminal, and file descriptors running out.
// Every wait is bounded; the server stops with the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "InputQueue.h"
#include "WebServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client's end of one TCP connection to 127.0.0.1.
class Connection {
 public:
  explicit Connection(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }
  // Reads until `done` says the bytes are complete, the peer closes or
  // `ms` pass.
  template <typename Done>
  std::string receiveUntil(Done done, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done(buffer_) && Clock::now() < end) {
      pollfd watched{fd_, POLLIN, 0};
      if (poll(&watched, 1, 20) <= 0) continue;
      char chunk[8192];
      const ssize_t count = recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) {
        closedByPeer_ = true;
        break;
      }
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
    return buffer_;
  }
  std::string& buffer() { return buffer_; }
  bool closedByPeer() const { return closedByPeer_; }

 private:
  int fd_ = -1;
  std::string buffer_;
  bool closedByPeer_ = false;
};

// The status code of a raw HTTP exchange, or 0 without an answer.
int status(std::uint16_t port, const std::string& request) {
  Connection connection(port);
  if (!connection.open() || !connection.send(request)) return 0;
  const std::string answer =
      connection.receiveUntil([](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0 && answer.compare(0, 9, "HTTP/1.0 ") != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string upgrade(const std::string& host, const std::string& origin) {
  return "GET /ws HTTP/1.1\r\nHost: " + host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n" +
         (origin.empty() ? std::string() : "Origin: " + origin + "\r\n") + "\r\n";
}

// A masked text frame, as a browser sends it.
std::string textFrame(const std::string& text) {
  std::string frame;
  frame += '\x81';
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame += static_cast<char>(0x80 | text.size());  // short messages only
  for (const unsigned char m : mask) frame += static_cast<char>(m);
  for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
  return frame;
}

// The payloads of the complete server frames in `bytes` (unmasked).
std::vector<std::string> frames(const std::string& bytes) {
  std::vector<std::string> payloads;
  std::size_t at = 0;
  while (at + 2 <= bytes.size()) {
    std::size_t length = static_cast<unsigned char>(bytes[at + 1]) & 0x7FU;
    std::size_t header = 2;
    if (length == 126) {
      if (at + 4 > bytes.size()) break;
      length = (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
      header = 4;
    } else if (length == 127) {
      if (at + 10 > bytes.size()) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | static_cast<unsigned char>(bytes[at + 2 + i]);
      header = 10;
    }
    if (at + header + length > bytes.size()) break;
    payloads.push_back(bytes.substr(at + header, length));
    at += header + length;
  }
  return payloads;
}

std::size_t countAcks(const std::string& bytes) {
  std::size_t acks = 0;
  for (const std::string& payload : frames(bytes)) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (json.is_object() && json.value("type", "") == "ack") ++acks;
  }
  return acks;
}

class WebServerTest : public ::testing::Test {
 protected:
  void start(web::WebServerLimits limits = {}) {
    server_ = std::make_unique<web::WebServer>("127.0.0.1", 0, inputs_, limits);
    const std::string url = server_->url();
    port_ = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  // A tab's connection, its handshake done; the board's first state is
  // not published, so only replies come.
  std::unique_ptr<Connection> tab(int receiveBuffer = 0) {
    auto connection = std::make_unique<Connection>(port_, receiveBuffer);
    EXPECT_TRUE(connection->send(upgrade(host_, "http://" + host_)));
    const std::string answer = connection->receiveUntil(
        [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 101"), 0) << answer;
    connection->buffer().erase(0, answer.find("\r\n\r\n") + 4);
    return connection;
  }

  web::InputQueue inputs_{1024};
  std::unique_ptr<web::WebServer> server_;
  std::uint16_t port_ = 0;
  std::string host_;
};

// DNS rebinding: a page whose name now points at 127.0.0.1 sends its own
// name as Host (and as Origin). Only names of this server are served.
TEST_F(WebServerTest, ServesOnlyRequestsThatNameThisServer) {
  start();
  const std::string port = std::to_string(port_);
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: LocalHost:" + port + "\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: [::1]:" + port + "\r\n\r\n", 200},
      {"GET / HTTP/1.0\r\n\r\n", 200},  // HTTP/1.0 may leave it out
      {"GET / HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:1" + port + "\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: 10.0.0.1:" + port + "\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\n\r\n", 400},
      {upgrade("evil.example:" + port, "http://evil.example:" + port), 403},
      {upgrade("evil.example:" + port, ""), 403},
      {upgrade("127.0.0.1:" + port, "http://evil.example:" + port), 403},
      {upgrade("127.0.0.1:" + port, "http://127.0.0.1:" + port), 101},
      {upgrade("localhost:" + port, "http://localhost:" + port), 101},
  };
  for (const auto& c : cases) EXPECT_EQ(status(port_, c.request), c.status) << c.request;
  // Only the departures of the two tabs let in reach the board.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int departures = 0;
  while (const auto input = inputs_.pop()) {
    EXPECT_TRUE(std::holds_alternative<web::ClientGone>(input->what));
    ++departures;
  }
  EXPECT_EQ(departures, 2);
}

// A tab that reads its replies gets every one, whatever the burst.
TEST_F(WebServerTest, AcksEveryMessageOfABurst) {
  start();
  for (const std::size_t burst : {100U, 150U, 300U}) {
    SCOPED_TRACE(burst);
    auto connection = tab();
    std::string bytes;
    for (std::size_t i = 0; i < burst; ++i) bytes += textFrame("pause on");
    ASSERT_TRUE(connection->send(bytes));
    connection->receiveUntil([&](const std::string& b) { return countAcks(b) >= burst; }, 10'000);
    EXPECT_EQ(countAcks(connection->buffer()), burst);
    EXPECT_FALSE(connection->closedByPeer());
    while (inputs_.pop()) {
    }
  }
}

// A tab that sends and never reads is closed once the server's writes to it
// stand still; the server keeps serving others. The board's states are large
// here, so that the connection's buffers (which the kernel lets grow to
// megabytes) fill within a second however slowly the machine runs.
TEST_F(WebServerTest, ClosesATabThatReadsNothing) {
  start(web::WebServerLimits{std::chrono::milliseconds(300)});
  auto deaf = tab(4096);
  const std::string message = textFrame("pause on");
  const std::string state = "{\"type\":\"state\",\"pad\":\"" + std::string(256 * 1024, 'x') + "\"}";
  testing::internal::CaptureStderr();
  bool closed = false;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!closed && Clock::now() < end) {
    server_->publish(state);
    pollfd watched{deaf->fd(), POLLOUT, 0};
    poll(&watched, 1, 0);
    if ((watched.revents & (POLLERR | POLLHUP)) != 0 ||
        (::send(deaf->fd(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
         errno != EAGAIN && errno != EWOULDBLOCK)) {
      closed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (inputs_.pop()) {
    }
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(closed);
  EXPECT_NE(log.find("reads nothing (nothing taken for 300 ms): connection closed"), std::string::npos)
      << log;
  EXPECT_EQ(status(port_, "GET / HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n"), 200);
}

// What a client sent is logged escaped: a C1 control (CSI in UTF-8)
// reaches the terminal as text.
TEST_F(WebServerTest, LogsTheClientsBytesEscaped) {
  start();
  testing::internal::CaptureStderr();
  EXPECT_EQ(status(port_, upgrade(host_,
                                  "http://x\xc2\x9b"
                                  "31m")),
            403);
  EXPECT_EQ(status(port_,
                   "GET / HTTP/1.1\r\nHost: e\xc2\x9b"
                   "1m:1\r\n\r\n"),
            403);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WebSocket from origin 'http://x\\xc2\\x9b31m' refused"), std::string::npos) << log;
  EXPECT_NE(log.find("request for host 'e\\xc2\\x9b1m:1' refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
}

// Out of file descriptors: the server in a child process whose descriptor
// limit leaves room for a few connections, and more idle connections than
// that. The ones it cannot accept wait in the listening socket's queue, so
// every try fails at once: it must wait between tries (not spin), say so
// once for the whole episode, and serve again when connections close.
class ServerOutOfDescriptors {
 public:
  ServerOutOfDescriptors() {
    char logPath[] = "/tmp/calcsim-web-emfile-XXXXXX";
    const int logFd = mkstemp(logPath);
    logPath_ = logPath;
    int portPipe[2];
    if (logFd < 0 || pipe(portPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(portPipe[0]);
      dup2(logFd, STDERR_FILENO);
      serve(portPipe[1]);
    }
    close(logFd);
    close(portPipe[1]);
    pollfd watched{portPipe[0], POLLIN, 0};
    std::uint16_t port = 0;
    if (poll(&watched, 1, 10'000) == 1 && read(portPipe[0], &port, sizeof port) == sizeof port) port_ = port;
    close(portPipe[0]);
  }
  ~ServerOutOfDescriptors() {
    if (pid_ > 0 && !stopped_) stop();
    unlink(logPath_.c_str());
  }
  ServerOutOfDescriptors(const ServerOutOfDescriptors&) = delete;
  ServerOutOfDescriptors& operator=(const ServerOutOfDescriptors&) = delete;

  std::uint16_t port() const { return port_; }
  std::string log() const {
    std::ifstream file(logPath_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Waits until the log has `what`, for at most `ms`.
  bool waitForLog(const std::string& what, int ms) const {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (log().find(what) == std::string::npos) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The processor time the child has used so far, in seconds.
  double cpuSeconds() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t after = text.rfind(')');
    if (after == std::string::npos) return -1;
    std::istringstream fields(text.substr(after + 2));
    std::string field;
    // utime and stime are fields 14 and 15; the state (3) comes first here.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long user = 0;
    unsigned long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // SIGTERM, as a person stopping calcsim; true when the child ended by it.
  bool stop() {
    stopped_ = true;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    return false;
  }

 private:
  static constexpr int kSpareDescriptors = 8;

  // The child: never returns.
  [[noreturn]] static void serve(int portPipe) {
    web::InputQueue inputs(1024);
    int code = 0;
    {
      web::WebServer server("127.0.0.1", 0, inputs);
      const std::string url = server.url();
      const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
      // Room for a few more descriptors.
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(limitLeaving(kSpareDescriptors));
      code =
          setrlimit(RLIMIT_NOFILE, &limit) == 0 && write(portPipe, &port, sizeof port) == sizeof port ? 0 : 1;
      close(portPipe);
      const auto end = Clock::now() + std::chrono::seconds(60);
      while (code == 0 && server.stopSignal() == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (inputs.pop()) {
        }
      }
    }
    std::fflush(stderr);
    _exit(code);
  }
  // The descriptor number below which exactly `spare` numbers are free: new
  // descriptors take the lowest free number, and fail at the limit.
  static int limitLeaving(int spare) {
    int number = 0;
    for (int free = 0; free < spare; ++number)
      if (fcntl(number, F_GETFD) < 0) ++free;
    return number;
  }

  std::string logPath_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool stopped_ = false;
};

TEST(WebServerOutOfDescriptors, WaitsLogsOnceAndServesAgain) {
  ServerOutOfDescriptors server;
  ASSERT_NE(server.port(), 0) << server.log();
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  ASSERT_EQ(status(server.port(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"), 200);

  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(idle.back()->open());
  }
  ASSERT_TRUE(server.waitForLog("cannot accept a connection", 10'000)) << server.log();
  const double cpuBefore = server.cpuSeconds();
  const auto wallBefore = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const double cpu = server.cpuSeconds() - cpuBefore;
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  RecordProperty("cpu_ms_while_out_of_descriptors", static_cast<int>(cpu * 1000));
  std::printf("out of descriptors: %.3f s of processor time in %.3f s\n", cpu, wall);
  // A spinning loop takes the whole wall time; tries that wait take nearly
  // nothing.
  EXPECT_LT(cpu, wall / 4);

  idle.clear();
  EXPECT_EQ(status(server.port(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"), 200);
  EXPECT_TRUE(server.waitForLog("accepting connections again", 5000));
  EXPECT_TRUE(server.stop());

  const std::string log = server.log();
  std::size_t failures = 0;
  std::size_t recoveries = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("cannot accept a connection") != std::string::npos) ++failures;
    if (line.find("accepting connections again") != std::string::npos) ++recoveries;
  }
  EXPECT_EQ(failures, 1U) << log.substr(0, 2000);
  EXPECT_EQ(recoveries, 1U) << log.substr(0, 2000);
  EXPECT_NE(log.find("Too many open files"), std::string::npos) << log.substr(0, 2000);
}

}  // namespace
