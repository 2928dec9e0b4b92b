/*
 * Models the counter without ticking it: a base value, a base time and a cycle length give the
 * count at a given time by division, and the time of the next zero is worked out ahead. A change
 * of mode or clock first calls advanceTo, which delivers the zeros already due, then restart sets
 * a new base.
 */
#include "SysTick.h"
#include "StateArchive.h"

namespace soc {

SysTick::SysTick(const VirtualClock& clock, ExceptionController& exceptions, const Clock& hclk)
    : clock_(clock), exceptions_(exceptions), hclk_(hclk) {}

Ps SysTick::cyclePs() const {
  // CLKSOURCE 0 is the external reference, HCLK / 8 on this chip (RM0383
  // figure 12).
  std::uint64_t hz = hclk_.hz();
  if ((ctrl_ & STK_CTRL::CLKSOURCE) == 0) hz /= 8;
  if (hz == 0) hz = 1;
  // Whole picoseconds, rounded down: 100 MHz gives 10000, 84 MHz gives 11904.
  return 1'000'000'000'000ULL / hz;
}

void SysTick::restart(Ps time, std::uint32_t value) {
  baseTime_ = time;
  baseValue_ = value;
  cyclePs_ = cyclePs();
  // From 0 the next cycle reloads LOAD without counting as reaching 0.
  const std::uint64_t cycles = value > 0 ? value : std::uint64_t{load_} + 1;
  // With LOAD 999, a start from 5 reaches zero after 5 cycles and a start from 0 after 1000.
  nextZero_ = load_ == 0 && value == 0 ? kNever : time + cycles * cyclePs_;
}

std::uint32_t SysTick::valueAt(Ps time) const {
  if ((ctrl_ & STK_CTRL::ENABLE) == 0) return heldValue_;
  const std::uint64_t cycles = time > baseTime_ ? (time - baseTime_) / cyclePs_ : 0;
  if (cycles <= baseValue_) return static_cast<std::uint32_t>(baseValue_ - cycles);
  // From base 2 with LOAD 9, cycle 3 leaves 0 here and reads 9, as does cycle 13, one full period
  // later.
  const std::uint64_t afterReload = (cycles - baseValue_ - 1) % (std::uint64_t{load_} + 1);
  return static_cast<std::uint32_t>(load_ - afterReload);
}

std::uint32_t SysTick::readCtrl() {
  advanceTo(clock_.now());
  const std::uint32_t value = ctrl_ | (countFlag_ ? STK_CTRL::COUNTFLAG : 0U);
  countFlag_ = false;
  return value;
}

void SysTick::writeCtrl(std::uint32_t value) {
  const Ps now = clock_.now();
  advanceTo(now);
  const std::uint32_t before = ctrl_;
  // Taken before ctrl_ changes, since valueAt returns heldValue_ once ENABLE is off.
  const std::uint32_t current = valueAt(now);
  ctrl_ = value & (STK_CTRL::ENABLE | STK_CTRL::TICKINT | STK_CTRL::CLKSOURCE);
  const bool wasOn = (before & STK_CTRL::ENABLE) != 0;
  const bool on = (ctrl_ & STK_CTRL::ENABLE) != 0;
  if (on && !wasOn) {
    restart(wholeMicroseconds(now), current);
  } else if (on && ((before ^ ctrl_) & STK_CTRL::CLKSOURCE) != 0) {
    restart(now, current);
  } else if (!on) {
    heldValue_ = current;
    nextZero_ = kNever;
  }
}

std::uint32_t SysTick::readVal() const {
  return valueAt(clock_.now());
}

void SysTick::writeVal() {
  const Ps now = clock_.now();
  countFlag_ = false;
  heldValue_ = 0;
  if ((ctrl_ & STK_CTRL::ENABLE) != 0) restart(wholeMicroseconds(now), 0);
}

void SysTick::clockChanged() {
  if ((ctrl_ & STK_CTRL::ENABLE) == 0) return;
  const Ps now = clock_.now();
  // The time up to now still counts at the old cyclePs_, which restart then replaces.
  advanceTo(now);
  restart(now, valueAt(now));
}

Ps SysTick::nextEvent() const {
  return (ctrl_ & STK_CTRL::ENABLE) != 0 ? nextZero_ : kNever;
}

void SysTick::advanceTo(Ps time) {
  // One step may cross several zeros; with LOAD 0 restart sets kNever after the first.
  while ((ctrl_ & STK_CTRL::ENABLE) != 0 && nextZero_ <= time) {
    countFlag_ = true;
    if ((ctrl_ & STK_CTRL::TICKINT) != 0) exceptions_.setPending(ExceptionController::kSysTick);
    // The count restarts from LOAD, which may have changed meanwhile.
    restart(nextZero_, 0);
  }
}

void SysTick::archive(state::Archive& archive) {
  archive(ctrl_, countFlag_, load_, heldValue_, baseTime_, baseValue_, cyclePs_, nextZero_);
}

}  // namespace soc
