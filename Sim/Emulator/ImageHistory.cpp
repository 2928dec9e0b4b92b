// Going back on the image: snapshots of the whole machine as the run goes,
// and runs that replay what the history holds. The chip is deterministic and
// stops do not change what runs, so a snapshot and the inputs after it give
// every later place again, bit for bit: a step back restores the nearest
// earlier snapshot and runs forward to the place wanted. While the machine
// is behind its furthest place the recorders (pin trace, audio, tracer,
// statistics, exception trace) hear nothing: they heard it the first time.
#include <algorithm>

#include "ImageMachine.h"
#include "StateArchive.h"

namespace emu {
namespace {

constexpr soc::Ps kTimeMargin = soc::kPsPerMs;  // beyond the place a run to it is bounded by

PersonInputs personInputs(const board::Board& board) {
  PersonInputs inputs;
  for (int key = 0; key < board::kKeyCount; ++key)
    if (board.isHeld(static_cast<board::Key>(key))) inputs.keys |= static_cast<std::uint16_t>(1U << key);
  inputs.knobs = {board.knobVolts(board::Knob::RES1), board.knobVolts(board::Knob::RES2)};
  return inputs;
}

void setPersonInputs(board::Board& board, board::TimeUs time, const PersonInputs& inputs) {
  for (int key = 0; key < board::kKeyCount; ++key) {
    const auto k = static_cast<board::Key>(key);
    if ((inputs.keys >> key & 1U) != 0) {
      board.press(time, k);
    } else {
      board.release(time, k);
    }
  }
  board.setKnobVolts(time, board::Knob::RES1, inputs.knobs[0]);
  board.setKnobVolts(time, board::Knob::RES2, inputs.knobs[1]);
}

void archiveMachine(state::Archive& archive, ImageTarget::Machine& m) {
  archive(m.clock, m.chip, m.board, m.diagnostics, m.cpu);
}

std::shared_ptr<Snapshot> capture(ImageTarget::Machine& m, const Snapshot* previous, bool flashWritten) {
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->registers = m.cpu.saveRegisters();
  state::Archive archive;
  archiveMachine(archive, m);
  snapshot->models = archive.take();
  snapshot->bytes = snapshot->registers.size() + snapshot->models.size() + sizeof(Snapshot);
  snapshot->sram =
      capturePages(m.memory.sram(), soc::kSram.size, previous ? &previous->sram : nullptr, snapshot->bytes);
  if (previous != nullptr && !flashWritten) {
    snapshot->flash = previous->flash;
  } else {
    snapshot->flash = capturePages(m.memory.flash(), soc::kFlash.size, previous ? &previous->flash : nullptr,
                                   snapshot->bytes);
  }
  return snapshot;
}

void load(ImageTarget::Machine& m, const Snapshot& snapshot) {
  m.cpu.loadRegisters(snapshot.registers);
  if (restorePages(snapshot.flash, m.memory.flash())) m.cpu.flashReplaced();
  restorePages(snapshot.sram, m.memory.sram());
  state::Archive archive(snapshot.models);
  archiveMachine(archive, m);
  if (!archive.complete()) throw std::runtime_error("machine snapshot: the state is longer than the models");
}

}  // namespace

void ImageTarget::startHistory() {
  history_.reset();
  if (options_.historyBytes == 0) return;
  history_ = std::make_unique<History>(options_.historyBytes);
  History& h = *history_;
  Machine& m = *machine_;
  h.last = Place{m.cpu.position(), m.clock.now(), std::nullopt};
  h.inputs = personInputs(m.board);
  h.store.append(MachineHistory::Event{h.last, std::nullopt, capture(m, nullptr, true), false});
  h.next = h.store.size();
  h.nextSnapshotAt = m.clock.now() + History::kInterval;
}

// ---- Forwards

void ImageTarget::beginRun() {
  Machine& m = *machine_;
  // The person may have pressed keys since the last run.
  m.chip.inputsChanged();
  if (!history_) return;
  History& h = *history_;
  const PersonInputs inputs = personInputs(m.board);
  const bool changed = inputs != h.inputs;
  if (!changed && !h.edited) return;
  if (h.inPast()) {
    // The run goes another way from here: what came after is forgotten,
    // and the recorders wait until the time they have heard up to.
    h.muteUntil = std::max(h.muteUntil, h.store.events().back().place.time);
    h.store.truncate(h.next);
  }
  MachineHistory::Event event{h.last, std::nullopt, nullptr, h.edited};
  if (changed) event.inputs = inputs;
  // A debugger's change is not replayed: the snapshot after it is the truth.
  if (h.edited) event.snapshot = capture(m, h.store.latestSnapshot(), h.flashWritten);
  if (h.edited) h.flashWritten = false;
  h.store.append(std::move(event));
  h.next = h.store.size();
  h.inputs = inputs;
  h.edited = false;
}

int ImageTarget::runCpu(soc::Ps time, std::uint64_t limit) {
  Machine& m = *machine_;
  if (m.clock.now() >= time) return static_cast<int>(Cpu::DebugStop::None);
  const bool muted = history_ && (history_->inPast() || m.clock.now() < history_->muteUntil);
  m.board.muteObservers(muted);
  m.cpu.setReplaying(muted);
  m.chip.exceptions().muteTrace(muted);
  m.cpu.limitPosition(limit);
  m.cpu.runUntil(time);
  m.cpu.limitPosition(Cpu::kNoPosition);
  const Cpu::DebugStop stop = m.cpu.debugStop();
  if (!history_) return static_cast<int>(stop);
  History& h = *history_;
  const bool byTime = stop == Cpu::DebugStop::None;
  h.last = Place{m.cpu.position(), m.clock.now(), byTime ? std::optional<soc::Ps>(time) : std::nullopt};
  if (m.cpu.lastStopPlace() != Cpu::kNoPosition) h.lastStopPlace = m.cpu.lastStopPlace();
  return static_cast<int>(stop);
}

void ImageTarget::advance(soc::Ps until, std::uint64_t limit) {
  Machine& m = *machine_;
  for (;;) {
    if (!history_ || !history_->inPast()) {
      newGround(until, limit);
      return;
    }
    History& h = *history_;
    const MachineHistory::Event& event = h.store.event(h.next);
    const auto reached = [&] {
      return event.place.same(Place{m.cpu.position(), m.clock.now(), std::nullopt});
    };
    if (!reached()) {
      if (limit != Cpu::kNoPosition && m.cpu.position() >= limit) return;
      if (m.clock.now() >= until) return;
      if (event.place.runEnd) {
        runCpu(std::min(until, *event.place.runEnd), limit);
      } else {
        runCpu(std::min(until, event.place.time + kTimeMargin), std::min(limit, event.place.position));
      }
      if (!reached()) {
        // A stop before it: the debugger's, the limit's or the time's; a
        // run to a place that ends elsewhere would be a machine that does
        // not repeat itself.
        const bool overshot = m.cpu.position() > event.place.position ||
                              (m.cpu.position() == event.place.position && m.clock.now() > event.place.time);
        if (overshot && m.cpu.debugStop() != Cpu::DebugStop::Breakpoint &&
            m.cpu.debugStop() != Cpu::DebugStop::Watchpoint && m.cpu.debugStop() != Cpu::DebugStop::Step &&
            !m.cpu.halted())
          throw std::runtime_error("the emulated chip did not repeat its run: at position " +
                                   std::to_string(m.cpu.position()) + " instead of " +
                                   std::to_string(event.place.position));
        return;
      }
    }
    // At the event: what came in there comes in again.
    if (event.edited && event.snapshot) {
      load(m, *event.snapshot);
    } else if (event.inputs) {
      setPersonInputs(m.board, m.clock.nowUs(), *event.inputs);
      m.chip.inputsChanged();
    }
    h.inputs = personInputs(m.board);
    h.last = event.place;
    ++h.next;
  }
}

void ImageTarget::newGround(soc::Ps until, std::uint64_t limit) {
  Machine& m = *machine_;
  for (;;) {
    soc::Ps end = until;
    if (history_) {
      end = std::min(end, history_->nextSnapshotAt);
      if (m.clock.now() < history_->muteUntil) end = std::min(end, history_->muteUntil);
    }
    const auto stop = static_cast<Cpu::DebugStop>(runCpu(end, limit));
    if (!history_) return;
    History& h = *history_;
    h.store.setFrontier(h.last);
    h.next = h.store.size();
    if (m.clock.now() >= h.nextSnapshotAt) {
      h.store.append(MachineHistory::Event{h.last, std::nullopt,
                                           capture(m, h.store.latestSnapshot(), h.flashWritten), false});
      h.flashWritten = false;
      h.next = h.store.size();
      h.nextSnapshotAt = m.clock.now() + History::kInterval;
    }
    if (stop != Cpu::DebugStop::None || m.clock.now() >= until || m.cpu.halted()) return;
    if (limit != Cpu::kNoPosition && m.cpu.position() >= limit) return;
  }
}

void ImageTarget::debuggerEdited(bool flash) {
  if (!history_) return;
  History& h = *history_;
  if (h.inPast()) {
    h.muteUntil = std::max(h.muteUntil, h.store.events().back().place.time);
    h.store.truncate(h.next);
  }
  h.edited = true;
  h.flashWritten = h.flashWritten || flash;
}

// ---- Backwards

std::uint64_t ImageTarget::position() const {
  return machine_->cpu.position();
}

bool ImageTarget::goTo(std::uint64_t position) {
  if (!history_) return false;
  History& h = *history_;
  Machine& m = *machine_;
  const soc::Ps bound = std::max(m.clock.now(), h.store.events().back().place.time) + kTimeMargin;
  const auto from = h.store.snapshotBefore(position, true);
  const std::size_t index = from ? *from : 0;
  const MachineHistory::Event& start = h.store.event(index);
  load(m, *start.snapshot);
  h.next = index + 1;
  h.last = start.place;
  h.inputs = personInputs(m.board);
  h.lastStopPlace = Cpu::kNoPosition;
  if (!from) return false;
  m.cpu.suspendDebugPoints(true);
  try {
    advance(bound, position);
  } catch (...) {
    m.cpu.suspendDebugPoints(false);
    throw;
  }
  m.cpu.suspendDebugPoints(false);
  return true;
}

gdb::Stop ImageTarget::reverseStep() {
  const gdb::Stop begin{gdb::Stop::Reason::HistoryBegin};
  if (!history_) return begin;
  beginRun();
  const std::uint64_t here = position();
  // The place before: one instruction back, or, inside an IT block or before
  // an exception's entry, the last place where a step may stop.
  std::uint64_t target = here;
  for (int tries = 0; tries < 8 && target > 0; ++tries) {
    target = target - 1;
    if (!goTo(target)) return begin;
    if (position() <= target) return gdb::Stop{gdb::Stop::Reason::Step};
    const std::uint64_t place = history_->lastStopPlace;
    if (place != Cpu::kNoPosition && place < target) {
      if (!goTo(place)) return begin;
      if (position() <= place) return gdb::Stop{gdb::Stop::Reason::Step};
      target = place;
    }
  }
  return begin;
}

gdb::Stop ImageTarget::reverseContinue() {
  const gdb::Stop begin{gdb::Stop::Reason::HistoryBegin};
  if (!history_) return begin;
  beginRun();
  History& h = *history_;
  Machine& m = *machine_;
  const soc::Ps bound = std::max(m.clock.now(), h.store.events().back().place.time) + kTimeMargin;
  std::uint64_t end = position();
  // Back through the history a snapshot at a time: the last stop of a
  // breakpoint or watchpoint between a snapshot and the end.
  for (auto from = h.store.snapshotBefore(end); from; from = h.store.snapshotBefore(end)) {
    const MachineHistory::Event& start = h.store.event(*from);
    load(m, *start.snapshot);
    h.next = *from + 1;
    h.last = start.place;
    h.inputs = personInputs(m.board);
    std::optional<std::pair<std::uint64_t, gdb::Stop>> last;
    for (;;) {
      advance(bound, end);
      const Cpu::DebugStop stop = m.cpu.debugStop();
      if (position() >= end || m.cpu.halted() || m.clock.now() >= bound) break;
      if (stop == Cpu::DebugStop::Breakpoint) {
        last = {position(), gdb::Stop{gdb::Stop::Reason::Breakpoint}};
      } else if (stop == Cpu::DebugStop::Watchpoint) {
        const Cpu::WatchHit& hit = m.cpu.watchHit();
        last = {position(), gdb::Stop{gdb::Stop::Reason::Watchpoint, hit.address, hit.kind}};
      } else if (stop != Cpu::DebugStop::Step) {
        break;
      }
    }
    if (last) {
      goTo(last->first);
      return last->second;
    }
    end = start.place.position;
  }
  goTo(0);
  return begin;
}

bool ImageTarget::stepBack(sim::TimeUs us) {
  if (!history_) return false;
  History& h = *history_;
  Machine& m = *machine_;
  beginRun();
  const soc::Ps now = m.clock.now();
  const soc::Ps goal = now > us * soc::kPsPerUs ? now - us * soc::kPsPerUs : 0;
  // The latest snapshot at or before the goal, then forward to it.
  std::size_t index = 0;
  for (std::size_t i = 0; i < h.store.size(); ++i) {
    const MachineHistory::Event& e = h.store.event(i);
    if (e.snapshot && e.place.time <= goal) index = i;
  }
  const MachineHistory::Event& start = h.store.event(index);
  load(m, *start.snapshot);
  h.next = index + 1;
  h.last = start.place;
  h.inputs = personInputs(m.board);
  if (m.clock.now() < goal) advance(goal, Cpu::kNoPosition);
  // What came after is forgotten; the recorders wait for the time they
  // have heard up to.
  h.muteUntil = std::max(h.muteUntil, h.store.events().back().place.time);
  h.store.truncate(h.next);
  h.inputs = personInputs(m.board);
  h.nextSnapshotAt = m.clock.now() + History::kInterval;
  return true;
}

std::optional<sim::TimeUs> ImageTarget::historyStart() const {
  if (!history_ || history_->store.size() == 0) return std::nullopt;
  return history_->store.event(0).place.time / soc::kPsPerUs;
}

std::optional<ImageTarget::HistoryFigures> ImageTarget::historyFigures() const {
  if (!history_) return std::nullopt;
  HistoryFigures figures;
  figures.bytes = history_->store.bytes();
  figures.snapshots = history_->store.snapshots();
  if (const Snapshot* latest = history_->store.latestSnapshot()) figures.latestSnapshotBytes = latest->bytes;
  figures.startUs = *historyStart();
  return figures;
}

std::vector<std::uint8_t> ImageTarget::machineState() {
  Machine& m = *machine_;
  state::Archive archive;
  static constexpr int kRegisters[] = {
      UC_ARM_REG_R0,        UC_ARM_REG_R1,      UC_ARM_REG_R2,   UC_ARM_REG_R3,      UC_ARM_REG_R4,
      UC_ARM_REG_R5,        UC_ARM_REG_R6,      UC_ARM_REG_R7,   UC_ARM_REG_R8,      UC_ARM_REG_R9,
      UC_ARM_REG_R10,       UC_ARM_REG_R11,     UC_ARM_REG_R12,  UC_ARM_REG_SP,      UC_ARM_REG_LR,
      UC_ARM_REG_XPSR,      UC_ARM_REG_MSP,     UC_ARM_REG_PSP,  UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI,
      UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_FPSCR};
  std::uint32_t pc = m.cpu.programCounter();
  archive(pc);
  for (const int id : kRegisters) {
    std::uint64_t value = m.cpu.debugRegister(id);
    archive(value);
  }
  for (int d = 0; d < 16; ++d) {
    std::uint64_t value = m.cpu.debugRegister(UC_ARM_REG_D0 + d);
    archive(value);
  }
  archiveMachine(archive, m);
  archive.raw(m.memory.sram(), soc::kSram.size);
  archive.raw(m.memory.flash(), soc::kFlash.size);
  return archive.take();
}

}  // namespace emu
