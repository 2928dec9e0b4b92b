// The board at pin level: the parts behind the microcontroller's pins, and
// what a person sees, hears and touches. It knows nothing of the firmware:
// the chip side drives output levels and the tone, and reads input levels
// and analog readings; the person side presses keys, turns knobs and looks
// at the display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // A raw potentiometer reading changed.
  virtual void onKnob(TimeUs /*time*/, Knob /*knob*/, std::uint16_t /*raw*/) {}
};

// What the board presents on one port's pins, by mask: the pins it drives,
// and those of them it drives high. The other pins float.
struct PortInputs {
  std::uint16_t driven = 0;
  std::uint16_t high = 0;
};

class Board {
 public:
  // The knobs' wipers stand where `knobsAtPowerUp` has them.
  explicit Board(KnobReadings knobsAtPowerUp = {});
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board();

  // ---- chip side ----
  // The chip drives an output pin (push-pull). Times never go backwards.
  void driveOutput(TimeUs time, PinId pin, bool high);
  // The chip releases a pin (input, analog or reset state): the board no
  // longer sees it driven.
  void releaseOutput(TimeUs time, PinId pin);
  // What the board presents on a pin the chip reads: Low, High, or Floating
  // when nothing on the board drives it (the chip's pull resolves that).
  Level inputLevel(PinId pin) const;
  // The same by net: what the board itself puts on it (Floating where the
  // board drives nothing), e.g. for a trace's initial values.
  Level presentedLevel(Net net) const;
  // Changes whenever the levels the board presents may have changed (a key
  // pressed or released, a knob turned, a new keypad row selected): readers
  // may keep what they read until it moves.
  std::uint64_t inputVersion() const;
  // The levels the board presents on a port, all pins at once.
  PortInputs portInputs(Port port) const;
  // The tone on the buzzer pin: 0 = silent.
  void setTone(TimeUs time, double hz);

  // ---- person side ----
  void press(TimeUs time, Key key);
  void release(TimeUs time, Key key);
  bool isHeld(Key key) const;
  void setKnobRaw(TimeUs time, Knob knob, std::uint16_t raw);  // 0 .. 4095
  std::uint16_t knobRaw(Knob knob) const;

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
