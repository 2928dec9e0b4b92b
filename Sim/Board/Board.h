// The board at its nets: the parts behind the microcontroller's pins, and
// what a person sees, hears and touches. It knows nothing of the firmware
// nor of the chip's pin numbers: the chip side drives nets (a level, or a
// toggling wave) and reads the levels the board presents and the
// potentiometers' volts; the person side presses keys, turns knobs and
// looks at the display. Which pin meets which net is the machine's to say.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "BoardTypes.h"

namespace state {
class Archive;
}  // namespace state

namespace board {

// Receives what happens on the board, in time order (traces, VCD, audio).
class BoardObserver {
 public:
  virtual ~BoardObserver() = default;
  // A net changed level: an output driven by the chip, or an input as the
  // board presents it to the chip (key matrix, direct keys).
  virtual void onNetLevel(TimeUs /*time*/, Net /*net*/, Level /*level*/) {}
  // The buzzer's tone changed; 0 Hz is silence.
  virtual void onTone(TimeUs /*time*/, double /*hz*/) {}
  // A potentiometer's wiper moved to `volts`.
  virtual void onKnob(TimeUs /*time*/, Knob /*knob*/, double /*volts*/) {}
};

class Board {
 public:
  // The knobs' wipers stand where `knobsAtPowerUp` has them.
  explicit Board(KnobVolts knobsAtPowerUp = {});
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board();

  // ---- chip side ----
  // The chip drives a net to a level, or lets it go (Floating). Times never
  // go backwards.
  void driveNet(TimeUs time, Net net, Level level);
  // The chip drives a net with a square wave of `togglesPerSecond` edges a
  // second (0: no wave, the net is let go). The buzzer sounds while its net
  // toggles, at half the toggle rate.
  void driveNetToggling(TimeUs time, Net net, double togglesPerSecond);
  // What the board itself puts on a net: Low, High, or Floating where it
  // drives nothing (the chip's pull resolves that).
  Level presentedLevel(Net net) const;
  // Runs whenever what the board presents on a net changes: a level (a key
  // pressed or released, a new keypad row selected) or a potentiometer's
  // volts (RES1, RES2).
  // One listener at a time; `owner` names it for clearPresentedListener().
  void onPresentedChange(std::function<void(Net net)> listener, const void* owner = nullptr);
  // Drops the listener if `owner` set it.
  void clearPresentedListener(const void* owner);
  // A potentiometer's wiper, in volts (0 .. kSupplyVolts).
  double knobVolts(Knob knob) const;

  // ---- person side ----
  void press(TimeUs time, Key key);
  void release(TimeUs time, Key key);
  bool isHeld(Key key) const;
  // Turns a knob's wiper to `volts`, 0 .. kSupplyVolts.
  void setKnobVolts(TimeUs time, Knob knob, double volts);

  // What the display shows at `now`: each digit the segments it was last
  // lit with, dark if it has not been lit for 20 ms.
  DisplayState display(TimeUs now) const;
  // Changes of the segment latch or the digit address while the digit
  // decoder is enabled.
  std::uint64_t glitchCount() const;
  // Current tone (0 = silent) and every beep so far.
  double toneHz() const;
  const std::vector<Beep>& beeps() const;
  // Forgets all but the last `keep` beeps (a long-running front end's way of
  // keeping memory constant); indices into beeps() shift accordingly.
  void dropOldBeeps(std::size_t keep);
  // The beeps dropped so far: beeps()[i] is beep number beepsDropped() + i
  // since power-on.
  std::size_t beepsDropped() const;
  bool ledLit(Net led) const;
  Level outputLevel(Net net) const;  // last level the chip drove (Floating if not driven)

  void addObserver(BoardObserver* observer);
  void removeObserver(BoardObserver* observer);
  // While muted the observers hear nothing: a stretch of the run that they
  // have heard already is being run again (a step back in time).
  void muteObservers(bool muted);

  // Everything that happens to the board, saved or loaded (snapshots of the
  // whole machine); the observers are not its state.
  void archive(state::Archive& archive);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace board
