// The chip's outside, as signals: what its blocks hand each other and what
// whoever joins the chip to a board connects to. Each is a small object
// with its state in plain members (a snapshot copies them) and at most a
// few listeners that the chip or the machine around it connects once:
//   Clock      a frequency that a block counts with, told when it changes;
//   IrqLine    one interrupt output of a block, wired to an NVIC input;
//   PinWave    a pin toggling for ever, described once, not edge by edge;
//   AlternateOutput  a block's output (a timer channel) that a pin carries
//              in its alternate function;
//   PortPins   the 16 pins of a GPIO port: what the chip drives on them
//              (level, drive mode, pull, a waveform) and what the outside
//              drives onto them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MemoryMap.h"

namespace soc {

class ExceptionController;

// A clock: its frequency in Hz (0 when stopped). The block that generates it
// sets it; the blocks that count with it read it and hear of its changes.
class Clock {
 public:
  explicit Clock(std::uint32_t hz = 0) : hz_(hz) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  std::uint32_t hz() const { return hz_; }
  // The listeners run only when the frequency changes, in the order they
  // subscribed.
  void set(std::uint32_t hz) {
    if (hz == hz_) return;
    hz_ = hz;
    for (const auto& listener : listeners_) listener();
  }
  void onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // The rate, saved or loaded (the listeners' own state is theirs).
  template <typename Archive>
  void archive(Archive& archive) {
    archive(hz_);
  }

 private:
  std::uint32_t hz_;
  std::vector<std::function<void()>> listeners_;
};

// One interrupt output of a block: its level, and the NVIC input it is
// wired to (an interrupt number, and the block's slot on it when several
// blocks share one number). An unconnected line goes nowhere.
class IrqLine {
 public:
  void connect(ExceptionController& nvic, int irq, unsigned source = 0) {
    nvic_ = &nvic;
    irq_ = irq;
    source_ = source;
  }
  bool level() const { return level_; }
  int irq() const { return irq_; }
  // Raises or lowers the line; the NVIC hears of every call (it latches a
  // pending state on a raised level).
  void set(bool level);
  void raise() { set(true); }
  void lower() { set(false); }
  template <typename Archive>
  void archive(Archive& archive) {
    archive(level_);
  }

 private:
  ExceptionController* nvic_ = nullptr;
  int irq_ = -1;
  unsigned source_ = 0;
  bool level_ = false;
};

// A pin toggling for ever: at `since` it has `levelAtSince`, and it toggles
// every `cyclesPerToggle` cycles of a `clockHz` clock after that. An idle
// wave (clockHz or cyclesPerToggle 0) holds `levelAtSince`.
struct PinWave {
  Ps since = 0;
  bool levelAtSince = false;
  std::uint32_t clockHz = 0;
  std::uint64_t cyclesPerToggle = 0;

  bool toggling() const { return clockHz != 0 && cyclesPerToggle != 0; }
  // Edges per second.
  double togglesPerSecond() const {
    return toggling() ? static_cast<double>(clockHz) / static_cast<double>(cyclesPerToggle) : 0.0;
  }
  // The level at `time` (>= since).
  bool levelAt(Ps time) const;
  friend bool operator==(const PinWave& a, const PinWave& b) {
    return a.since == b.since && a.levelAtSince == b.levelAtSince && a.clockHz == b.clockHz &&
           a.cyclesPerToggle == b.cyclesPerToggle;
  }
  friend bool operator!=(const PinWave& a, const PinWave& b) { return !(a == b); }
  template <typename Archive>
  void archive(Archive& archive) {
    archive(since, levelAtSince, clockHz, cyclesPerToggle);
  }
};

// A block's output that reaches a pin through the GPIO's alternate
// function (a timer channel): off, where the block leaves the pin alone (it
// floats), or driving it with a wave (an idle wave: a steady level).
class AlternateOutput {
 public:
  AlternateOutput() = default;
  AlternateOutput(const AlternateOutput&) = delete;
  AlternateOutput& operator=(const AlternateOutput&) = delete;

  bool driving() const { return driving_; }
  const PinWave& wave() const { return wave_; }
  // The listener hears of changes only.
  void set(bool driving, const PinWave& wave) {
    if (driving == driving_ && (!driving || wave == wave_)) return;
    driving_ = driving;
    wave_ = driving ? wave : PinWave{};
    if (listener_) listener_();
  }
  void onChange(std::function<void()> listener) { listener_ = std::move(listener); }
  template <typename Archive>
  void archive(Archive& archive) {
    archive(driving_, wave_);
  }

 private:
  bool driving_ = false;
  PinWave wave_;
  std::function<void()> listener_;
};

enum class PinDrive : std::uint8_t { None, PushPull, OpenDrain };
enum class PinPull : std::uint8_t { None, Up, Down };

// The 16 pins of a GPIO port, by mask (bit n = pin n).
//   Chip side, set by the port's model: the pins the chip drives and the
//   level it drives (push-pull both ways; open drain low only), each pin's
//   pull, and the pins whose driven level is a toggling wave.
//   Outside side, set by whoever joins the chip to a board: the pins the
//   outside drives, and the level it drives them to.
// level() resolves them: where the chip drives, its level (a wave's level
// is its level at its start); else where the outside drives, that level;
// else the pull (pull-down low; pull-up and no pull high). A wave pin counts
// here as its level at the wave's start: the port's model, which knows the
// time, reads its level now.
class PortPins {
 public:
  using Mask = std::uint16_t;

  // ---- chip side
  Mask chipDriven() const { return chipDriven_; }
  Mask chipHigh() const { return chipHigh_; }
  Mask openDrain() const { return openDrain_; }
  Mask pullDown() const { return pullDown_; }
  Mask pullUp() const { return pullUp_; }
  Mask waves() const { return waves_; }
  PinDrive drive(unsigned pin) const {
    if ((chipDriven_ & bit(pin)) == 0) return PinDrive::None;
    return (openDrain_ & bit(pin)) != 0 ? PinDrive::OpenDrain : PinDrive::PushPull;
  }
  PinPull pull(unsigned pin) const {
    return (pullUp_ & bit(pin)) != 0     ? PinPull::Up
           : (pullDown_ & bit(pin)) != 0 ? PinPull::Down
                                         : PinPull::None;
  }
  const PinWave& wave(unsigned pin) const { return wave_[pin & 15U]; }

  // The port's model sets these; the chip-side listener hears of the pins
  // whose drive, level or wave changed.
  void setChipDrive(Mask driven, Mask high, Mask openDrain);
  void setPulls(Mask up, Mask down) {
    pullUp_ = up;
    pullDown_ = down;
  }
  // A driven pin's level becomes a wave, or (with an idle wave) stops being one.
  void setWave(unsigned pin, const PinWave& wave);
  void notifyChip(Mask pins) {
    if (pins != 0 && chipListener_) chipListener_(pins);
  }

  // ---- outside side
  Mask outsideDriven() const { return outsideDriven_; }
  Mask outsideHigh() const { return outsideHigh_; }
  // The outside drives the pins of `pins` to the levels of `high`, or lets
  // them float; the outside listener hears of the
  // pins whose level from the outside changed.
  void driveFromOutside(Mask pins, Mask high) { setOutside(pins, pins, high); }
  void releaseFromOutside(Mask pins) { setOutside(pins, 0, 0); }
  // For the pins of `pins`: driven where `driven` has them, to `high`.
  void setOutside(Mask pins, Mask driven, Mask high);

  // ---- both
  // The levels of all pins now.
  Mask levels() const {
    const Mask outside = static_cast<Mask>((outsideHigh_ & outsideDriven_) | (~outsideDriven_ & ~pullDown_));
    return static_cast<Mask>((chipHigh_ & chipDriven_) | (outside & ~chipDriven_));
  }
  bool level(unsigned pin) const { return (levels() & bit(pin)) != 0; }

  // The machine hears of the chip's side; the chip hears of the outside's.
  void onChipChange(std::function<void(Mask pins)> listener) { chipListener_ = std::move(listener); }
  void onOutsideChange(std::function<void(Mask pins)> listener) { outsideListener_ = std::move(listener); }
  // What drives a pin from the outside, for the chip's reports ("the board
  // drives that line (COL0)"); empty where nothing is connected.
  void describeOutside(std::function<std::string(unsigned pin)> describe) { describe_ = std::move(describe); }
  std::string outsideDescription(unsigned pin) const { return describe_ ? describe_(pin) : std::string(); }
  template <typename Archive>
  void archive(Archive& archive) {
    archive(chipDriven_, chipHigh_, openDrain_, pullUp_, pullDown_, waves_, outsideDriven_, outsideHigh_);
    for (PinWave& wave : wave_) archive(wave);
  }

 private:
  static constexpr Mask bit(unsigned pin) { return static_cast<Mask>(1U << (pin & 15U)); }

  Mask chipDriven_ = 0;
  Mask chipHigh_ = 0;
  Mask openDrain_ = 0;
  Mask pullUp_ = 0;
  Mask pullDown_ = 0;
  Mask waves_ = 0;
  Mask outsideDriven_ = 0;
  Mask outsideHigh_ = 0;
  PinWave wave_[16] = {};
  std::function<void(Mask)> chipListener_;
  std::function<void(Mask)> outsideListener_;
  std::function<std::string(unsigned)> describe_;
};

}  // namespace soc
