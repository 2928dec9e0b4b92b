/*
 * Serves the page over HTTP and carries board states and inputs over WebSockets, with one thread
 * doing the network work. An accepted connection starts as an HttpSession, which answers page
 * requests or, once host, path and origin have passed, hands its socket to a SocketSession. Inputs
 * go from there into the InputQueue; states come the other way, posted by publish() to the network
 * thread and passed by broadcast() to the joined tabs. Sessions are owned by their pending
 * handlers alone, so one ends when its last operation does.
 */
#include "WebServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <chrono>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "BoardState.h"
#include "Units.h"
#include "WebPage.h"

namespace web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kMaxTabs = 32;
// Replies (acks, refusals) waiting to be written, by bytes: past the first
// figure the tab's next messages wait unread until its replies have gone
// (the tab that sent a burst gets all of them); the second is never reached
// by a tab that reads.
constexpr std::size_t kReplyBytesBeforePause = 16 * 1024;
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// Waits between tries while connections cannot be accepted (no file
// descriptors left): from the first to the last, doubling.
constexpr std::chrono::milliseconds kFirstAcceptRetry{50};
constexpr std::chrono::milliseconds kLastAcceptRetry{1000};
constexpr std::uint64_t kMaxRequestBody = 1024;
constexpr std::uint32_t kMaxRequestHeader = 8192;
constexpr std::chrono::seconds kRequestTimeout{30};
// Scripts and WebSocket connections have no directive of their own here, so default-src 'self'
// governs them.
constexpr const char* kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

using Text = std::shared_ptr<const std::string>;

}  // namespace

class SocketSession;

// State shared by the connections. Only one thread runs io_, so sessions_, latest_ and lastClient_
// have no lock; a second thread in io_->run() would break that. While it runs, the board's thread
// may use publish(), which posts, stopSignal(), which reads an atomic, and url(), which is fixed
// after construction.
class WebServer::Impl {
 public:
  Impl(const std::string& address, std::uint16_t port, InputQueue& inputs, WebServerLimits limits);
  ~Impl();

  std::string url() const { return url_; }
  void publish(std::string stateJson) {
    // One unchanging string is shared by all tabs, and stays alive until the last write of it has
    // ended.
    auto state = std::make_shared<const std::string>(std::move(stateJson));
    net::post(*io_, [this, state] { broadcast(state); });
  }
  int stopSignal() const { return stopSignal_.load(); }

  // Network thread only, from here on.
  void log(const std::string& line) {
    const std::lock_guard<std::mutex> lock(logMutex_);
    std::cerr << "calcsim web: " << line << '\n';
  }
  // The pointer is not owned: the session's destructor must call leave() before its memory goes.
  bool join(SocketSession* session) {
    if (sessions_.size() >= kMaxTabs) return false;
    sessions_.insert(session);
    return true;
  }
  void leave(SocketSession* session) { sessions_.erase(session); }
  std::size_t tabs() const { return sessions_.size(); }
  const Text& latest() const { return latest_; }
  // Counts from 1 without reuse, so queued inputs of a closed tab are not taken for a later one's.
  int nextClient() { return ++lastClient_; }
  InputQueue& inputs() { return inputs_; }
  const WebServerLimits& limits() const { return limits_; }
  // A Host header that names this server (see WebServer's constructor).
  bool servesHost(std::string_view host) const;

 private:
  void accept();
  void acceptFailed(const beast::error_code& error);
  void broadcast(const Text& state);

  InputQueue& inputs_;
  WebServerLimits limits_;
  std::string url_;
  std::string port_;                          // as the Host header spells it
  std::set<std::string> hostNames_;           // lower case, without the port
  bool anyAddress_ = false;                   // bound to the wildcard: any IP address names it
  std::chrono::milliseconds acceptRetry_{0};  // not 0 while accepting fails
  std::atomic<int> stopSignal_{0};
  std::set<SocketSession*> sessions_;
  Text latest_;
  int lastClient_ = 0;
  std::mutex logMutex_;
  // Last, so that the connections still open when the io_context goes (and
  // the handlers holding them) end while everything above still stands.
  std::unique_ptr<net::io_context> io_ = std::make_unique<net::io_context>(1);
  std::optional<tcp::acceptor> acceptor_{std::in_place, *io_};
  std::optional<net::signal_set> signals_{std::in_place, *io_, SIGINT, SIGTERM};
  std::optional<net::steady_timer> acceptTimer_{std::in_place, *io_};
  std::thread thread_;
};

// One tab's WebSocket. Each pending handler holds a shared_ptr to the session, which keeps it
// alive while a read, write or timer is outstanding. Beast allows one read and one write at a
// time: received() starts the next read only after handling a message, and writing_ keeps writes
// from overlapping.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(tcp::socket&& socket, WebServer::Impl& server)
      : ws_(std::move(socket)), stall_(ws_.get_executor()), server_(server), client_(server.nextClient()) {}
  ~SocketSession() {
    // A tab that never joined has queued no inputs and is not in sessions_. This may also run on
    // the thread that destroys the server, when waiting handlers are dropped.
    if (joined_) {
      server_.leave(this);
      server_.inputs().pushGone(client_);
    }
  }

  void run(http::request<http::string_body> request) {
    // A tab that only watches sends nothing: pings keep its connection alive,
    // and one that answers nothing for the idle time is closed.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxClientMessageBytes);
    ws_.async_accept(request,
                     [self = shared_from_this()](beast::error_code error) { self->accepted(error); });
  }

  // A state for this tab: it replaces any state not yet sent.
  void sendState(const Text& state) {
    // Three states published during one write leave just the third here, so a slow tab holds at
    // most one waiting state.
    pendingState_ = state;
    write();
  }

 private:
  void accepted(beast::error_code error) {
    if (error) {
      server_.log("tab " + std::to_string(client_) + ": WebSocket handshake failed: " + error.message());
      return;
    }
    if (!server_.join(this)) {
      server_.log("tab " + std::to_string(client_) + " refused: " + std::to_string(kMaxTabs) +
                  " tabs are connected already");
      // joined_ stays false, so write() sends nothing and the destructor skips leave(). The empty
      // handler keeps the session alive until the close has finished.
      ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later, "too many tabs"),
                      [self = shared_from_this()](beast::error_code) {});
      return;
    }
    // Set before sendState(), as write() does nothing until then. latest_ is null until the first
    // publish().
    joined_ = true;
    if (server_.latest()) sendState(server_.latest());
    read();
  }

  // Starts the next read unless 16384 or more bytes of replies wait. Waiting replies mean a write
  // is under way, and its handler in write() calls this again once enough have gone. As the check
  // precedes each read, the total passes that figure by one reply at most.
  void read() {
    // Replies waiting: the next message waits until they have gone.
    if (replyBytes_ >= kReplyBytesBeforePause) {
      readPaused_ = true;
      return;
    }
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->received(error);
    });
  }

  void received(beast::error_code error) {
    const std::string tab = "tab " + std::to_string(client_);
    if (error == websocket::error::message_too_big) {
      server_.log(tab + ": message longer than " + std::to_string(kMaxClientMessageBytes) +
                  " bytes refused; connection closed");
      return;  // Beast has closed the connection with "message too big"
    }
    if (error) {
      // These four are ordinary ends of a connection, the aborted one also following close(), so
      // they are not logged. No new read starts, which lets go of this handler's hold on the
      // session.
      if (error != websocket::error::closed && error != net::error::operation_aborted &&
          error != net::error::eof && error != net::error::connection_reset)
        server_.log(tab + ": connection lost: " + error.message());
      return;
    }
    const std::string bytes = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) {
      refuse(tab, "binary message refused");
    } else {
      const ParsedMessage parsed = parseClientMessage(bytes);
      if (!parsed.message) {
        refuse(tab, "message refused: " + parsed.error);
      } else if (const auto seq = server_.inputs().push(client_, *parsed.message)) {
        reply(ackJson(*seq));
      } else {
        refuse(tab, "input refused: too many inputs waiting for the board");
      }
    }
    read();
  }

  void refuse(const std::string& tab, const std::string& why) {
    server_.log(tab + ": " + why);
    reply(errorJson(why));
  }

  void reply(std::string text) {
    if (closed_) return;
    if (replyBytes_ + text.size() > kMaxReplyBytes) {
      close("more than " + std::to_string(kMaxReplyBytes) + " bytes of replies waiting");
      return;
    }
    replyBytes_ += text.size();
    replies_.push_back(std::make_shared<const std::string>(std::move(text)));
    write();
  }

  // Drops the socket without a WebSocket close handshake, as a tab that takes no bytes would hold
  // up the close frame too. Outstanding operations then end with an error and release the session.
  // closed_ stops further writes and makes a second call do nothing.
  void close(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    server_.log("tab " + std::to_string(client_) + " reads nothing (" + why + "): connection closed");
    beast::error_code ignored;
    stall_.cancel();
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  // Starts the next write if none is running; its handler calls this again until nothing waits, so
  // callers need only call it after adding something. Replies go first, in order, and a state goes
  // only when no reply waits.
  void write() {
    if (writing_ || !joined_ || closed_) return;
    Text next;
    if (!replies_.empty()) {
      next = replies_.front();
      replies_.pop_front();
      // Only waiting replies count: the one being written no longer weighs on either limit.
      replyBytes_ -= next->size();
    } else if (pendingState_) {
      next = std::move(pendingState_);
      pendingState_.reset();
    } else {
      return;
    }
    writing_ = true;
    ws_.text(true);
    // A write that takes no bytes for the stall time: the tab reads nothing.
    stall_.expires_after(server_.limits().writeStall);
    // Armed once per message: with the default 10'000 ms, a message still unfinished after 10 s
    // closes the tab. The wait ends with an error when the write finishes first; writing_ is
    // checked too because the expiry may already be queued when cancel() is called.
    stall_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->writing_)
        self->close("nothing taken for " + std::to_string(self->server_.limits().writeStall.count()) + " ms");
    });
    // The buffer only points into the text, so the handler captures next to keep it alive.
    ws_.async_write(net::buffer(*next),
                    [self = shared_from_this(), next](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      self->stall_.cancel();
                      if (error) return;
                      if (self->readPaused_ && self->replyBytes_ < kReplyBytesBeforePause) {
                        self->readPaused_ = false;
                        self->read();
                      }
                      self->write();
                    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer stall_;
  WebServer::Impl& server_;
  int client_;
  bool joined_ = false;
  bool writing_ = false;
  bool readPaused_ = false;  // replies waiting: the tab's messages wait
  bool closed_ = false;
  beast::flat_buffer buffer_;
  Text pendingState_;  // only the newest state is sent
  std::deque<Text> replies_;
  std::size_t replyBytes_ = 0;
};

namespace {

// One HTTP connection, handling one request at a time: read(), received(), respond(), then read()
// again if the connection is kept alive. Its pending operation holds the only reference, so the
// session goes when a handler returns without starting another.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, WebServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  void read() {
    // A parser takes one message only, so each request gets a fresh one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kMaxRequestBody);
    parser_->header_limit(kMaxRequestHeader);
    // Counts from here and is not renewed for the response, so the 30 s cover waiting for a
    // request, reading it and writing the answer.
    stream_.expires_after(kRequestTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->received(error); });
  }

 private:
  void received(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == net::error::connection_reset || error == net::error::eof) {
      close();
      return;
    }
    if (error) {
      server_.log("request refused: " + error.message());
      respond(http::status::bad_request, "text/plain; charset=utf-8", "malformed request\n", 11, false);
      return;
    }
    http::request<http::string_body> request = parser_->release();
    const std::string target(request.target());
    // "/page.js?v=2" becomes "/page.js"; without a '?' find() gives npos and the whole target is
    // kept.
    const std::string path = target.substr(0, target.find('?'));
    const bool keepAlive = request.keep_alive();
    const unsigned version = request.version();
    const bool upgrade = websocket::is_upgrade(request);

    // The Host header must name this server, on the page's requests and the
    // WebSocket's alike: a page whose own name was made to point here (DNS
    // rebinding) names itself.
    const auto host = request.find(http::field::host);
    if (host == request.end() && version >= 11) {
      server_.log(std::string(upgrade ? "WebSocket" : "request") + " without a Host header refused");
      respond(http::status::bad_request, "text/plain; charset=utf-8", "a Host header is required\n", version,
              false);
      return;
    }
    if (host != request.end() && !server_.servesHost(std::string(host->value()))) {
      server_.log(std::string(upgrade ? "WebSocket" : "request") + " for host " +
                  scenario::quoteInput(std::string(host->value())) + " refused");
      respond(http::status::forbidden, "text/plain; charset=utf-8", "forbidden\n", version, false);
      return;
    }

    if (upgrade) {
      if (path != "/ws") {
        server_.log("WebSocket at " + scenario::quoteInput(path) + " refused: not found");
        respond(http::status::not_found, "text/plain; charset=utf-8", "not found\n", version, false);
        return;
      }
      // Only this page may drive the board: a page from elsewhere open in the
      // same browser may not.
      const auto origin = request.find(http::field::origin);
      if (origin != request.end() &&
          (host == request.end() || origin->value() != "http://" + std::string(host->value()))) {
        server_.log("WebSocket from origin " + scenario::quoteInput(std::string(origin->value())) +
                    " refused");
        respond(http::status::forbidden, "text/plain; charset=utf-8", "forbidden\n", version, false);
        return;
      }
      // Ends the HTTP deadline, since SocketSession sets its own timeouts. With the socket
      // released, this session goes when the handler returns.
      stream_.expires_never();
      std::make_shared<SocketSession>(stream_.release_socket(), server_)->run(std::move(request));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      server_.log(scenario::quoteInput(std::string(request.method_string())) + " " +
                  scenario::quoteInput(path) + " refused");
      respond(http::status::method_not_allowed, "text/plain; charset=utf-8", "method not allowed\n", version,
              keepAlive);
      return;
    }
    const PageFile* file = pageFile(path);
    if (!file) {
      respond(http::status::not_found, "text/plain; charset=utf-8", "not found\n", version, keepAlive);
      return;
    }
    // HEAD gets the headers of the matching GET: no body, but the length of the full file.
    respond(http::status::ok, std::string(file->contentType),
            request.method() == http::verb::head ? std::string() : file->body, version, keepAlive,
            file->body.size());
  }

  void respond(http::status status, const std::string& type, std::string body, unsigned version,
               bool keepAlive, std::optional<std::size_t> length = std::nullopt) {
    // Shared with the handler, because async_write refers to the response until it has finished.
    auto response = std::make_shared<http::response<http::string_body>>(status, version);
    response->set(http::field::server, "calcsim");
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("Content-Security-Policy", kPolicy);
    response->set("X-Content-Type-Options", "nosniff");
    response->keep_alive(keepAlive);
    response->body() = std::move(body);
    response->content_length(length ? *length : response->body().size());
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keepAlive](beast::error_code error, std::size_t) {
                        if (!error && keepAlive) {
                          self->read();
                        } else {
                          self->close();
                        }
                      });
  }

  void close() {
    beast::error_code ignored;
    // Tells the client that no more is coming; the socket itself closes when the session is
    // destroyed.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  WebServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

WebServer::Impl::Impl(const std::string& address, std::uint16_t port, InputQueue& inputs,
                      WebServerLimits limits)
    : inputs_(inputs), limits_(limits) {
  // The first failing step skips the rest and keeps its error for the message. The throws come
  // before the thread starts, so none is left running.
  beast::error_code error;
  const auto ip = net::ip::make_address(address, error);
  if (error) throw std::runtime_error("'" + address + "' is not an IP address to serve the page on");
  const tcp::endpoint endpoint(ip, port);
  const std::string where = (ip.is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(port);
  acceptor_->open(endpoint.protocol(), error);
  if (!error) acceptor_->set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor_->bind(endpoint, error);
  if (!error) acceptor_->listen(net::socket_base::max_listen_connections, error);
  if (error) throw std::runtime_error("cannot serve the page on " + where + ": " + error.message());
  // With port 0 the system chooses, so the real port is asked for; url_ and the Host check need
  // it.
  const std::uint16_t bound = acceptor_->local_endpoint().port();
  url_ = "http://" + (ip.is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(bound) + "/";
  port_ = std::to_string(bound);
  hostNames_ = {"localhost", "127.0.0.1", "[::1]", ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string()};
  anyAddress_ = ip.is_unspecified();
  // Waits once: the first signal is kept and a later one changes nothing. While the signal set
  // stands, SIGINT and SIGTERM do not end the process by themselves.
  signals_->async_wait([this](beast::error_code failed, int signal) {
    if (!failed) stopSignal_ = signal;
  });
  accept();
  thread_ = std::thread([this] { io_->run(); });
}

// The order matters. Once the thread is joined, nothing else touches the connections. Resetting
// io_ destroys the waiting handlers and with them the sessions, whose destructors call leave() and
// pushGone(), so sessions_ and the caller's InputQueue must still exist. The acceptor, timer and
// signal set use io_ and therefore go before it.
WebServer::Impl::~Impl() {
  io_->stop();
  if (thread_.joinable()) thread_.join();
  acceptor_.reset();
  acceptTimer_.reset();
  signals_.reset();
  io_.reset();
}

bool WebServer::Impl::servesHost(std::string_view host) const {
  // NAME:PORT, or NAME alone for port 80; names in any case.
  std::string name(host);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With port_ 8080, "LocalHost:8080" gives localhost and passes, while "localhost" alone fails.
  // In "[::1]" a ']' follows the last colon, so the colon belongs to the address and no port was
  // given; in "[::1]:8080" it starts the port.
  const std::size_t colon = name.rfind(':');
  if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
    if (name.compare(colon + 1, std::string::npos, port_) != 0) return false;
    name.resize(colon);
  } else if (port_ != "80") {
    return false;
  }
  if (hostNames_.count(name) != 0) return true;
  if (!anyAddress_) return false;
  // Bound to every address: any address names it (a rebound name does not).
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  beast::error_code error;
  net::ip::make_address(name, error);
  return !error;
}

void WebServer::Impl::accept() {
  acceptor_->async_accept(net::make_strand(*io_), [this](beast::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted || !acceptor_->is_open()) return;
    if (error) {
      acceptFailed(error);
      return;
    }
    if (acceptRetry_.count() != 0) {
      log("accepting connections again");
      acceptRetry_ = std::chrono::milliseconds(0);
    }
    std::make_shared<HttpSession>(std::move(socket), *this)->read();
    accept();
  });
}

void WebServer::Impl::acceptFailed(const beast::error_code& error) {
  // Out of file descriptors, say: trying again at once would spin. Once per
  // episode in the log, and tries further and further apart.
  if (acceptRetry_.count() == 0) {
    log("cannot accept a connection: " + error.message() + "; trying again until it can");
    acceptRetry_ = kFirstAcceptRetry;
  } else {
    // The waits run 50, 100, 200, 400, 800 and then 1000 ms, as 1600 is cut to the limit.
    acceptRetry_ = std::min(acceptRetry_ * 2, kLastAcceptRetry);
  }
  acceptTimer_->expires_after(acceptRetry_);
  acceptTimer_->async_wait([this](beast::error_code failed) {
    if (!failed && acceptor_->is_open()) accept();
  });
}

// Keeps the state for tabs that join later. sendState() only starts writes, whose handlers run
// after this returns, so sessions_ does not change during the loop. The sessions are called
// outside their own strands, which relies on io_ having a single thread.
void WebServer::Impl::broadcast(const Text& state) {
  latest_ = state;
  for (SocketSession* session : sessions_) session->sendState(state);
}

WebServer::WebServer(const std::string& address, std::uint16_t port, InputQueue& inputs,
                     WebServerLimits limits)
    : impl_(std::make_unique<Impl>(address, port, inputs, limits)) {}

WebServer::~WebServer() = default;

std::string WebServer::url() const {
  return impl_->url();
}

void WebServer::publish(std::string stateJson) {
  impl_->publish(std::move(stateJson));
}

int WebServer::stopSignal() const {
  return impl_->stopSignal();
}

}  // namespace web
