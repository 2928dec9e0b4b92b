/*
 * Joins the display, keypad and buzzer models behind one set of nets. Chip-side calls go through
 * setDriven or setTone, which record the change, tell the observers and pass it to the model on
 * that net; a changed key or keypad select then flows back through presentKeypad to the listener
 * and the observers. Repeating a key state or a voltage raises no event.
 */
#include "Board.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "BuzzerModel.h"
#include "DisplayModel.h"
#include "KeypadModel.h"
#include "StateArchive.h"

namespace board {
namespace {

std::size_t index(Net net) {
  return static_cast<std::size_t>(net);
}

bool isDisplayInput(Net net) {
  switch (net) {
    case Net::IC1_A:
    case Net::IC1_B:
    case Net::IC1_C:
    case Net::IC1_EN:
    case Net::IC2_DATA:
    case Net::IC2_CLK:
    case Net::IC2_UPDATE:
      return true;
    default:
      return false;
  }
}

bool isKeypadDecoderInput(Net net) {
  return net == Net::IC3_A || net == Net::IC3_B || net == Net::IC3_C || net == Net::IC3_EN;
}

bool isLed(Net net) {
  switch (net) {
    case Net::GREEN1:
    case Net::GREEN2:
    case Net::YELLOW1:
    case Net::YELLOW2:
    case Net::RED1:
    case Net::RED2:
      return true;
    default:
      return false;
  }
}

void checkKnob(Knob knob, double volts) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // too.
  if (!(volts >= 0.0 && volts <= kSupplyVolts)) {
    throw std::out_of_range(std::string(knobName(knob)) + " at " + std::to_string(volts) +
                            " V is out of range 0 .. " + std::to_string(kSupplyVolts) + " V");
  }
}

void checkKnobs(const KnobVolts& knobs) {
  checkKnob(Knob::RES1, knobs[0]);
  checkKnob(Knob::RES2, knobs[1]);
}

}  // namespace

struct Board::Impl {
  std::array<Level, kNetCount> driven{};     // by the chip
  std::array<Level, kNetCount> presented{};  // by the keypad, as last reported
  DisplayModel display;
  KeypadModel keypad;
  BuzzerModel buzzer;
  KnobVolts knobs{};
  std::vector<BoardObserver*> observers;
  std::function<void(Net)> presentedListener;
  const void* presentedOwner = nullptr;
  std::vector<BoardObserver*> muted;  // the observers while they are muted
  bool mutedNow = false;

  Impl() {
    driven.fill(Level::Floating);
    presented.fill(Level::Floating);
    // Starts from the keypad's own initial levels, so the first scan reports changes and not the
    // resting state.
    for (Net net : KeypadModel::kInputNets) presented[index(net)] = keypad.level(net);
  }

  void present(Net net, Level level) {
    presented[index(net)] = level;
    if (presentedListener) presentedListener(net);
  }

  void notifyLevel(TimeUs time, Net net, Level level) {
    for (BoardObserver* observer : observers) observer->onNetLevel(time, net, level);
  }

  void setDriven(TimeUs time, Net net, Level level) {
    // The buzzer hears a wave only: a level silences it.
    if (net == Net::BUZZER) setTone(time, 0.0);
    Level& current = driven[index(net)];
    // Comes after the tone is stopped: a wave leaves driven unchanged, so driving the buzzer back
    // to its old level must still silence it although nothing else changes.
    if (current == level) return;
    current = level;
    notifyLevel(time, net, level);
    // Floating counts as low for the display and keypad decoder inputs.
    const bool high = level == Level::High;
    if (isDisplayInput(net)) {
      display.setInput(time, net, high);
    } else if (isKeypadDecoderInput(net) && keypad.setDecoderInput(net, high)) {
      presentKeypad(time);
    }
  }

  void setTone(TimeUs time, double hz) {
    if (!buzzer.setTone(time, hz)) return;
    for (BoardObserver* observer : observers) observer->onTone(time, hz);
  }

  // Reports the keypad lines whose level changed since the last report.
  void presentKeypad(TimeUs time) {
    // A key or select change may move several lines or none, so each input is compared with the
    // last report. For a changed line the listener is told before the observers.
    for (Net net : KeypadModel::kInputNets) {
      const Level level = keypad.level(net);
      if (presented[index(net)] == level) continue;
      present(net, level);
      notifyLevel(time, net, level);
    }
  }

  void setKey(TimeUs time, Key key, bool held) {
    if (keypad.isHeld(key) == held) return;
    keypad.setHeld(key, held);
    presentKeypad(time);
  }
};

// The comma expression checks the knobs before Impl is allocated, so a refused voltage leaks
// nothing: the destructor does not run for a Board whose constructor threw.
Board::Board(KnobVolts knobsAtPowerUp) : impl_((checkKnobs(knobsAtPowerUp), new Impl)) {
  impl_->knobs = knobsAtPowerUp;
}
Board::~Board() {
  delete impl_;
}

void Board::driveNet(TimeUs time, Net net, Level level) {
  impl_->setDriven(time, net, level);
}

// Rejects negative, infinite and NaN rates. A buzzer wave of 2000 toggles a second sounds at 1000
// Hz, as one period has two edges; a non-zero rate on another net changes nothing here.
void Board::driveNetToggling(TimeUs time, Net net, double togglesPerSecond) {
  if (!std::isfinite(togglesPerSecond) || togglesPerSecond < 0.0)
    throw std::invalid_argument("a net toggles 0 times a second or more");
  if (togglesPerSecond == 0.0) {
    impl_->setDriven(time, net, Level::Floating);
    return;
  }
  // The level of a toggling net is no one level: the chip's side of it
  // stays as it was for the observers; the buzzer sounds at half the rate.
  if (net == Net::BUZZER) impl_->setTone(time, togglesPerSecond / 2.0);
}

// Asks the keypad directly instead of reading presented, so a listener called midway through a
// scan already sees the new level of the other lines.
Level Board::presentedLevel(Net net) const {
  return impl_->keypad.level(net);
}

void Board::onPresentedChange(std::function<void(Net)> listener, const void* owner) {
  impl_->presentedListener = std::move(listener);
  impl_->presentedOwner = owner;
}

void Board::clearPresentedListener(const void* owner) {
  // A former owner that clears late must not drop the listener that replaced its own.
  if (impl_->presentedOwner != owner) return;
  impl_->presentedListener = nullptr;
  impl_->presentedOwner = nullptr;
}

double Board::knobVolts(Knob knob) const {
  return impl_->knobs[static_cast<std::size_t>(knob)];
}

void Board::press(TimeUs time, Key key) {
  impl_->setKey(time, key, true);
}
void Board::release(TimeUs time, Key key) {
  impl_->setKey(time, key, false);
}
bool Board::isHeld(Key key) const {
  return impl_->keypad.isHeld(key);
}

// Out-of-range volts throw before anything changes. The listener is told before the observers, and
// both find the new voltage already in knobVolts.
void Board::setKnobVolts(TimeUs time, Knob knob, double volts) {
  checkKnob(knob, volts);
  double& current = impl_->knobs[static_cast<std::size_t>(knob)];
  if (current == volts) return;
  current = volts;
  if (impl_->presentedListener) impl_->presentedListener(knobNet(knob));
  for (BoardObserver* observer : impl_->observers) observer->onKnob(time, knob, volts);
}

DisplayState Board::display(TimeUs now) const {
  return impl_->display.shown(now);
}
std::uint64_t Board::glitchCount() const {
  return impl_->display.glitches();
}
double Board::toneHz() const {
  return impl_->buzzer.toneHz();
}
const std::vector<Beep>& Board::beeps() const {
  return impl_->buzzer.beeps();
}
void Board::dropOldBeeps(std::size_t keep) {
  impl_->buzzer.dropOldBeeps(keep);
}
std::size_t Board::beepsDropped() const {
  return impl_->buzzer.dropped();
}
bool Board::ledLit(Net led) const {
  return isLed(led) && outputLevel(led) == Level::High;
}
Level Board::outputLevel(Net net) const {
  return impl_->driven[index(net)];
}

void Board::addObserver(BoardObserver* observer) {
  if (observer == nullptr) throw std::invalid_argument("board observer must not be null");
  // One muted now is heard again when the others are.
  auto& observers = impl_->mutedNow ? impl_->muted : impl_->observers;
  // Adding an observer twice keeps one entry, so it hears an event once.
  if (std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void Board::removeObserver(BoardObserver* observer) {
  // Both lists are searched, so an observer can be removed while muted; one that is not present is
  // ignored.
  for (auto* list : {&impl_->observers, &impl_->muted})
    list->erase(std::remove(list->begin(), list->end(), observer), list->end());
}

void Board::muteObservers(bool muted) {
  // The observers wait aside; the board notifies the empty list.
  if (muted == impl_->mutedNow) return;
  impl_->mutedNow = muted;
  // Relies on the early return above: a second swap for the same value would undo the first.
  std::swap(impl_->observers, impl_->muted);
}

void Board::archive(state::Archive& archive) {
  Impl& i = *impl_;
  // One call both saves and loads, so the order of these fields is part of the snapshot's layout.
  // The listener is left out like the observers, and neither is notified here of loaded levels.
  archive(i.driven, i.presented, i.display, i.keypad, i.buzzer, i.knobs);
}

}  // namespace board
