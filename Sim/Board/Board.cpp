#include "Board.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "BuzzerModel.h"
#include "DisplayModel.h"
#include "KeypadModel.h"
#include "StateArchive.h"

namespace board {
namespace {

constexpr std::uint16_t kMaxRaw = 4095;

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

}  // namespace

struct Board::Impl {
  std::array<Level, kNetCount> driven{};       // by the chip
  std::array<Level, kNetCount> presented{};    // by the keypad, as last reported
  std::array<PortInputs, kPortCount> ports{};  // the same by port
  DisplayModel display;
  KeypadModel keypad;
  BuzzerModel buzzer;
  KnobReadings knobs{};
  std::vector<BoardObserver*> observers;
  std::vector<BoardObserver*> muted;  // the observers while they are muted
  bool mutedNow = false;
  std::uint64_t inputVersion = 0;

  Impl() {
    driven.fill(Level::Floating);
    presented.fill(Level::Floating);
    for (Net net : KeypadModel::kInputNets) present(net, keypad.level(net));
  }

  void present(Net net, Level level) {
    presented[index(net)] = level;
    const PinId pin = pinOf(net);
    PortInputs& port = ports[static_cast<std::size_t>(pin.port)];
    const auto bit = static_cast<std::uint16_t>(1U << pin.pin);
    const auto set = [bit](std::uint16_t& mask, bool on) {
      mask = static_cast<std::uint16_t>(on ? (mask | bit) : (mask & ~bit));
    };
    set(port.driven, level != Level::Floating);
    set(port.high, level == Level::High);
  }

  void notifyLevel(TimeUs time, Net net, Level level) {
    for (BoardObserver* observer : observers) observer->onNetLevel(time, net, level);
  }

  void setDriven(TimeUs time, Net net, Level level) {
    Level& current = driven[index(net)];
    if (current == level) return;
    current = level;
    notifyLevel(time, net, level);
    const bool high = level == Level::High;
    if (isDisplayInput(net)) {
      display.setInput(time, net, high);
    } else if (isKeypadDecoderInput(net) && keypad.setDecoderInput(net, high)) {
      ++inputVersion;
      presentKeypad(time);
    }
  }

  // Reports the keypad lines whose level changed since the last report.
  void presentKeypad(TimeUs time) {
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
    ++inputVersion;
    presentKeypad(time);
  }
};

Board::Board(KnobReadings knobsAtPowerUp) : impl_(new Impl) {
  impl_->knobs = knobsAtPowerUp;
}
Board::~Board() {
  delete impl_;
}

void Board::driveOutput(TimeUs time, PinId pin, bool high) {
  if (const auto net = netAt(pin)) impl_->setDriven(time, *net, high ? Level::High : Level::Low);
}

void Board::releaseOutput(TimeUs time, PinId pin) {
  if (const auto net = netAt(pin)) impl_->setDriven(time, *net, Level::Floating);
}

Level Board::inputLevel(PinId pin) const {
  const auto net = netAt(pin);
  return net ? presentedLevel(*net) : Level::Floating;
}

Level Board::presentedLevel(Net net) const {
  return impl_->keypad.level(net);
}

std::uint64_t Board::inputVersion() const {
  return impl_->inputVersion;
}

PortInputs Board::portInputs(Port port) const {
  return impl_->ports.at(static_cast<std::size_t>(port));
}

void Board::setTone(TimeUs time, double hz) {
  if (!impl_->buzzer.setTone(time, hz)) return;
  for (BoardObserver* observer : impl_->observers) observer->onTone(time, hz);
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

void Board::setKnobRaw(TimeUs time, Knob knob, std::uint16_t raw) {
  if (raw > kMaxRaw) {
    throw std::out_of_range(std::string(knobName(knob)) + " reading " + std::to_string(raw) +
                            " is out of range 0..4095");
  }
  std::uint16_t& current = impl_->knobs[static_cast<std::size_t>(knob)];
  if (current == raw) return;
  current = raw;
  ++impl_->inputVersion;
  for (BoardObserver* observer : impl_->observers) observer->onKnob(time, knob, raw);
}

std::uint16_t Board::knobRaw(Knob knob) const {
  return impl_->knobs[static_cast<std::size_t>(knob)];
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
  if (std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void Board::removeObserver(BoardObserver* observer) {
  for (auto* list : {&impl_->observers, &impl_->muted})
    list->erase(std::remove(list->begin(), list->end(), observer), list->end());
}

void Board::muteObservers(bool muted) {
  // The observers wait aside; the board notifies the empty list.
  if (muted == impl_->mutedNow) return;
  impl_->mutedNow = muted;
  std::swap(impl_->observers, impl_->muted);
}

void Board::archive(state::Archive& archive) {
  Impl& i = *impl_;
  archive(i.driven, i.presented, i.ports, i.display, i.keypad, i.buzzer, i.knobs, i.inputVersion);
}

}  // namespace board
