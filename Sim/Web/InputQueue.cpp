/*
 * Passes inputs between threads through a locked deque, numbering each under the same lock, so
 * sequence numbers follow queue order and a refused input uses up none.
 */
#include "InputQueue.h"

namespace web {

std::optional<std::uint64_t> InputQueue::push(int client, const ClientMessage& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Not ==, because pushGone() can take the queue past capacity_.
  if (inputs_.size() >= capacity_) return std::nullopt;
  inputs_.push_back(QueuedInput{++lastSeq_, client, message});
  return lastSeq_;
}

void InputQueue::pushGone(int client) {
  const std::lock_guard<std::mutex> lock(mutex_);
  inputs_.push_back(QueuedInput{++lastSeq_, client, ClientGone{}});
}

std::optional<QueuedInput> InputQueue::pop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (inputs_.empty()) return std::nullopt;
  const QueuedInput input = inputs_.front();
  inputs_.pop_front();
  return input;
}

}  // namespace web
