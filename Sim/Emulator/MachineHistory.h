// The history of a run on the emulated chip, for going back in it: snapshots
// of the whole machine taken as the run goes, and the places in between
// where something from outside came in (a key, a knob, a debugger's write),
// in the order of the run. Bounded in bytes: the oldest snapshots go first,
// and with them what came before the oldest kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "Soc/MemoryMap.h"

namespace emu {

// A place in the run where it stopped: its position (instructions run and
// exceptions entered), its virtual time, and, when a run ended there by
// reaching a time, that time (running to it again ends there again).
struct Place {
  std::uint64_t position = 0;
  soc::Ps time = 0;
  std::optional<soc::Ps> runEnd;
  bool same(const Place& other) const { return position == other.position && time == other.time; }
};

// What a person sets on the board: the keys held (bit n: key Sn) and the
// knobs' wipers, in volts.
struct PersonInputs {
  std::uint16_t keys = 0;
  std::array<double, 2> knobs{};
  friend bool operator==(const PersonInputs& a, const PersonInputs& b) {
    return a.keys == b.keys && a.knobs == b.knobs;
  }
  friend bool operator!=(const PersonInputs& a, const PersonInputs& b) { return !(a == b); }
};

// Memory kept in pages; a snapshot shares the pages that have not changed
// with the one before it.
constexpr std::size_t kPageSize = 1024;
using Page = std::array<std::uint8_t, kPageSize>;
using Pages = std::vector<std::shared_ptr<const Page>>;

struct Snapshot {
  std::vector<std::uint8_t> registers;  // the core's (Unicorn's context)
  std::vector<std::uint8_t> models;     // every model's state, as archived
  Pages sram;
  Pages flash;
  std::size_t bytes = 0;  // what it holds that no earlier snapshot holds
};

// The pages of `size` bytes at `memory`, sharing those equal to the ones in
// `previous` (if any); adds the bytes of the new ones to `bytes`.
Pages capturePages(const std::uint8_t* memory, std::size_t size, const Pages* previous, std::size_t& bytes);
// Copies the pages back; true when anything differed.
bool restorePages(const Pages& pages, std::uint8_t* memory);

class MachineHistory {
 public:
  struct Event {
    Place place;
    std::optional<PersonInputs> inputs;  // set on the board here
    std::shared_ptr<Snapshot> snapshot;  // the machine here (after the inputs)
    bool edited = false;                 // a debugger changed the machine here: the snapshot is the truth
  };

  explicit MachineHistory(std::size_t budgetBytes) : budget_(budgetBytes) {}

  std::size_t budget() const { return budget_; }
  std::size_t bytes() const { return bytes_; }
  std::size_t snapshots() const { return snapshots_; }
  const std::deque<Event>& events() const { return events_; }
  const Event& event(std::size_t index) const { return events_[index]; }
  std::size_t size() const { return events_.size(); }
  // The newest snapshot, if any.
  const Snapshot* latestSnapshot() const;

  // Appends an event; a snapshot in it counts against the budget, and the
  // oldest ones go until the history fits (the newest always stays).
  void append(Event event);
  // The run's furthest place, kept as the last event while nothing else
  // happens there.
  void setFrontier(const Place& place);
  // Drops every event from `index` on: the run goes another way from there.
  void truncate(std::size_t index);
  // The latest event with a snapshot whose position is below `position`
  // (or at most `position` when `orAt`); empty when none.
  std::optional<std::size_t> snapshotBefore(std::uint64_t position, bool orAt = false) const;

 private:
  void dropOldest();

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::size_t snapshots_ = 0;
  std::deque<Event> events_;
  bool frontierProvisional_ = false;  // the last event is only the frontier
};

}  // namespace emu
