// The inputs of every tab, in arrival order, from the network thread to the
// board's thread. Bounded: when full, a new input is refused at once, so
// neither side ever waits for the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "ClientMessage.h"

namespace web {

// A tab has gone: the keys it held are let go.
struct ClientGone {};

struct QueuedInput {
  std::uint64_t seq = 0;  // counts from 1 in arrival order
  int client = 0;
  std::variant<ClientMessage, ClientGone> what;
};

class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity) : capacity_(capacity) {}

  // The input's sequence number, or nullopt when the queue is full.
  std::optional<std::uint64_t> push(int client, const ClientMessage& message);
  // Always accepted: a departure must never be lost.
  void pushGone(int client);
  std::optional<QueuedInput> pop();

 private:
  std::mutex mutex_;
  std::deque<QueuedInput> inputs_;
  std::size_t capacity_;
  std::uint64_t lastSeq_ = 0;
};

}  // namespace web
