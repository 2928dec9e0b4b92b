/*
 * Copies memory into shared pages and back, and keeps the run's events in a deque with a running
 * total of snapshot bytes. A page is counted once, in the oldest kept snapshot that holds it, so
 * dropping a snapshot moves the count of shared pages to its successor. The last event may be a
 * provisional frontier, which the next append replaces.
 */
#include "MachineHistory.h"

#include <cstring>

namespace emu {

// Copies whole pages, so size must be a multiple of kPageSize. bytes is added to, not reset.
Pages capturePages(const std::uint8_t* memory, std::size_t size, const Pages* previous, std::size_t& bytes) {
  Pages pages;
  pages.reserve(size / kPageSize);
  for (std::size_t at = 0, index = 0; at < size; at += kPageSize, ++index) {
    if (previous != nullptr && index < previous->size() &&
        std::memcmp((*previous)[index]->data(), memory + at, kPageSize) == 0) {
      pages.push_back((*previous)[index]);
      continue;
    }
    auto page = std::make_shared<Page>();
    std::memcpy(page->data(), memory + at, kPageSize);
    pages.push_back(std::move(page));
    bytes += kPageSize;
  }
  return pages;
}

bool restorePages(const Pages& pages, std::uint8_t* memory) {
  bool changed = false;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    std::uint8_t* at = memory + index * kPageSize;
    if (std::memcmp(at, pages[index]->data(), kPageSize) == 0) continue;
    std::memcpy(at, pages[index]->data(), kPageSize);
    changed = true;
  }
  return changed;
}

const Snapshot* MachineHistory::latestSnapshot() const {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->snapshot) return it->snapshot.get();
  return nullptr;
}

void MachineHistory::append(Event event) {
  if (frontierProvisional_) {
    events_.pop_back();
    frontierProvisional_ = false;
  }
  if (event.snapshot) {
    bytes_ += event.snapshot->bytes;
    ++snapshots_;
  }
  events_.push_back(std::move(event));
  while (bytes_ > budget_ && snapshots_ > 1) dropOldest();
}

void MachineHistory::setFrontier(const Place& place) {
  if (frontierProvisional_) {
    events_.back().place = place;
    return;
  }
  // A real event already marks this place. Only the presence of a run end is compared, not its
  // time.
  if (!events_.empty() && events_.back().place.same(place) && !events_.back().place.runEnd == !place.runEnd)
    return;
  events_.push_back(Event{place, std::nullopt, nullptr, false});
  frontierProvisional_ = true;
}

void MachineHistory::truncate(std::size_t index) {
  while (events_.size() > index) {
    if (const auto& snapshot = events_.back().snapshot) {
      bytes_ -= snapshot->bytes;
      --snapshots_;
    }
    events_.pop_back();
  }
  // The event now last counts as a real one, so the next append must not pop it.
  frontierProvisional_ = false;
}

// The index counts from the oldest kept event, so it shifts when append drops events from the
// front.
std::optional<std::size_t> MachineHistory::snapshotBefore(std::uint64_t position, bool orAt) const {
  for (std::size_t i = events_.size(); i-- > 0;) {
    const Event& e = events_[i];
    if (e.snapshot && (e.place.position < position || (orAt && e.place.position == position))) return i;
  }
  return std::nullopt;
}

void MachineHistory::dropOldest() {
  // The oldest snapshot goes, and everything before the next one: the
  // history begins there.
  std::size_t next = 1;
  while (next < events_.size() && !events_[next].snapshot) ++next;
  if (next >= events_.size()) return;
  Snapshot& successor = *events_[next].snapshot;
  // The first event must hold a snapshot; it still does afterwards, as the next snapshot's event
  // becomes the first.
  const Snapshot& oldest = *events_.front().snapshot;
  // The pages the next one shares with it are the next one's to account.
  // (pages are shared only between neighbours).
  for (Pages Snapshot::*kind : {&Snapshot::sram, &Snapshot::flash}) {
    const Pages& mine = oldest.*kind;
    const Pages& theirs = successor.*kind;
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
      // Pointer equality means shared. If the oldest counts 3 pages and the next shares 2 and adds
      // 1, the total goes from 4 to 6 here, then to 3 once the oldest is subtracted.
      if (mine[i] != theirs[i]) continue;
      successor.bytes += kPageSize;
      bytes_ += kPageSize;
    }
  }
  for (std::size_t i = 0; i < next; ++i) {
    if (events_.front().snapshot) {
      bytes_ -= events_.front().snapshot->bytes;
      --snapshots_;
    }
    events_.pop_front();
  }
}

}  // namespace emu
