/*
 * Models the chip's timers by computing when each update event falls due instead of stepping a
 * count. Set-up and start/stop calls change the registers; sync compares those registers with each
 * counter's running flag and arms or disarms its update. nextDue gives the earliest update,
 * fireDue carries out those that have come due and raises UIF, and irqAsserted and irqHandler turn
 * raised flags into interrupts and callbacks. The registers decide whether a timer should run,
 * while counters_ remembers whether it does and how far into its period it is, so a register
 * change needs a sync to take effect.
 */
#include "Timers.h"

#include "Chip.h"
#include "Gpio.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

// The fixed facts about one timer. It stays outside the unnamed namespace because member functions
// of Timers take it as a parameter.
struct TimerInfo {
  TIM_TypeDef* block;
  const char* name;
  std::uint32_t clockBit;  // in RCC_APB1ENR or RCC_APB2ENR
  int channels;
  // -1 marks a line the timer does not have. Several entries may hold the same number, as on TIM2,
  // where one interrupt serves three groups of events.
  int irqs[4];  // interrupt lines of: update, capture/compare, trigger/commutation, break
  bool apb2;
  bool advanced;      // TIM1: repetition counter, complementary outputs, break
  bool fullFeatured;  // TIM1-5: counter modes, master mode, external clock
  bool wide;          // 32-bit counter
};

namespace {

// The cast cannot appear in a constant expression, which is why the table below is const and not
// constexpr.
TIM_TypeDef* block(std::uintptr_t base) {
  return reinterpret_cast<TIM_TypeDef*>(base);
}

// The position in this table is also the index into counters_, and toneHz takes entry 0 as TIM1,
// so the order matters.
const TimerInfo kTimers[8] = {
    // block, name, clock bit, channels, interrupts, APB2, advanced, full-featured, 32-bit
    {TIM1, "TIM1", 1U << 0, 4, {25, 27, 26, 24}, true, true, true, false},
    {block(0x40000000U), "TIM2", 1U << 0, 4, {28, 28, 28, -1}, false, false, true, true},
    {block(0x40000400U), "TIM3", 1U << 1, 4, {29, 29, 29, -1}, false, false, true, false},
    {block(0x40000800U), "TIM4", 1U << 2, 4, {30, 30, 30, -1}, false, false, true, false},
    {block(0x40000C00U), "TIM5", 1U << 3, 4, {50, 50, 50, -1}, false, false, true, true},
    {TIM9, "TIM9", 1U << 16, 2, {24, 24, 24, -1}, true, false, false, false},
    {TIM10, "TIM10", 1U << 17, 1, {25, 25, -1, -1}, true, false, false, false},
    {TIM11, "TIM11", 1U << 18, 1, {26, 26, -1, -1}, true, false, false, false},
};

// The interrupt flags behind each line of a timer (RM0383 12.4.5).
constexpr std::uint32_t kUpdateFlags = TIM_SR::UIF;
constexpr std::uint32_t kCaptureFlags = TIM_SR::CC1IF | TIM_SR::CC2IF | TIM_SR::CC3IF | TIM_SR::CC4IF;
constexpr std::uint32_t kTriggerFlags = TIM_SR::TIF | TIM_SR::COMIF;
constexpr std::uint32_t kBreakFlags = TIM_SR::BIF;
// Indexed in the same order as TimerInfo::irqs: update, capture/compare, trigger/commutation,
// break.
constexpr std::uint32_t kLineFlags[4] = {kUpdateFlags, kCaptureFlags, kTriggerFlags, kBreakFlags};

constexpr std::uint32_t kSlaveTriggerMode = 6U;  // SMCR.SMS

// The HAL's channel constants step by 4, so 0x0, 0x4, 0x8 and 0xC become 0 to 3.
int channelIndex(std::uint32_t channel) {
  return static_cast<int>(channel >> 2);
}

// Only sets the flag. Callers test for HAL_LOCKED first and return HAL_BUSY, and they take the
// lock after their last check so that a refusal cannot leave it held.
void lock(HAL_LockTypeDef& state) {
  state = HAL_LOCKED;
}
void unlock(HAL_LockTypeDef& state) {
  state = HAL_UNLOCKED;
}

}  // namespace

Timers::Timers(Chip& chip) : chip_(chip) {}

// Valid only for a pointer into kTimers itself; the address of a copied TimerInfo would give a
// meaningless index.
int Timers::indexOf(const TimerInfo* info) const {
  return static_cast<int>(info - kTimers);
}

// Set-up calls refuse a bad handle as the library does; run-time calls on
// one would crash the chip, which is a fault here.
const TimerInfo* Timers::checkedHandle(TIM_HandleTypeDef* htim, bool setUp) {
  if (htim == nullptr) {
    if (setUp) {
      chip_.refuse("htim is null");
      return nullptr;
    }
    // The loop below reads htim, so this path depends on fault not returning.
    chip_.fault("the timer handle is null");
  }
  for (const TimerInfo& info : kTimers) {
    if (info.block == htim->Instance) return &info;
  }
  if (setUp) {
    chip_.refuse("Instance " + addressText(htim->Instance) + " is not a timer");
    return nullptr;
  }
  // With setUp false there is no null result: either an entry is found or the call ends in a
  // fault. The run-time methods rely on that when they dereference the result unchecked.
  chip_.fault("Instance " + addressText(htim->Instance) + " is not a timer");
}

// The low two bits must be clear and the index within the timer's channels: on TIM9, with two, 0x4
// passes, 0x8 fails, and so does 0x5.
bool Timers::channelValid(const TimerInfo& info, std::uint32_t channel) const {
  return (channel & 3U) == 0 && channelIndex(channel) < info.channels;
}

std::uint64_t Timers::clockHz(const TimerInfo& info) const {
  return chip_.rcc().timerClockHz(info.apb2);
}

// An update per (PSC + 1) x (ARR + 1) cycles (x (RCR + 1) on TIM1); centre-
// aligned counters update at both ends, every ARR counts. ARR 0 blocks the
// counter (RM0383 12.3.2).
std::uint64_t Timers::periodTicks(const TimerInfo& info) const {
  // PSC 83 with ARR 999 gives 84 x 1000 = 84000 cycles, which is 1 ms at 84 MHz. The 64-bit type
  // is needed because a 32-bit counter with a full prescaler reaches 2^48.
  const std::uint64_t prescaler = std::uint64_t{info.block->PSC & 0xFFFFU} + 1U;
  const std::uint64_t reload = info.wide ? info.block->ARR : (info.block->ARR & 0xFFFFU);
  // 0 stands for a counter that never updates; counting and fireDue both test for it.
  if (reload == 0) return 0;
  // Only the timers with counter modes have CMS, so for the others it is not consulted.
  const bool centred = info.fullFeatured && (info.block->CR1 & TIM_CR1::CMS_Msk) != 0;
  const std::uint64_t counts = centred ? reload : reload + 1U;
  const std::uint64_t repetitions = info.advanced ? (info.block->RCR & 0xFFU) + 1U : 1U;
  return prescaler * counts * repetitions;
}

// Decides from the registers alone whether a timer should advance. Any slave mode or external
// clock selection makes this false, because only the internal clock is modelled here; a zero
// period or a zero clock rate does too.
bool Timers::counting(const TimerInfo& info) const {
  const bool clocked = info.apb2 ? Rcc::apb2Enabled(info.clockBit) : Rcc::apb1Enabled(info.clockBit);
  const std::uint32_t smcr = info.block->SMCR;
  const bool internalClock = (smcr & TIM_SMCR::ECE) == 0 && (smcr & TIM_SMCR::SMS_Msk) == 0;
  return clocked && internalClock && (info.block->CR1 & TIM_CR1::CEN) != 0 && periodTicks(info) != 0 &&
         clockHz(info) != 0;
}

// Resumes where the counter stopped by arming only the rest of the period. With 30000 of 84000
// cycles done, the update comes after 54000. If the period has since become shorter than the saved
// position, the count starts from 0 again.
void Timers::start(const TimerInfo& info, Counter& counter, TimeUs now) {
  const std::uint64_t period = periodTicks(info);
  const std::uint64_t done = counter.ticksIntoPeriod < period ? counter.ticksIntoPeriod : 0;
  counter.update.arm(now, clockHz(info), period - done);
  counter.running = true;
}

// The position is saved in clock cycles so that start can resume within a prescaler step, while
// CNT shows whole counts only: 42050 cycles with PSC 83 give CNT 500.
void Timers::stop(const TimerInfo& info, Counter& counter, TimeUs now) {
  counter.ticksIntoPeriod = counter.update.cyclesSinceLast(now);
  const std::uint64_t prescaler = std::uint64_t{info.block->PSC & 0xFFFFU} + 1U;
  info.block->CNT = static_cast<std::uint32_t>(counter.ticksIntoPeriod / prescaler);
  // The position has to be read before the update is disarmed.
  counter.update.disarm();
  counter.running = false;
}

// Acts only where the registers and the running flag disagree, so repeating it without a register
// change does nothing. A new PSC or ARR on a timer that keeps running is not picked up here; it
// counts from the next update event or from generateUpdate.
void Timers::sync(TimeUs now) {
  for (const TimerInfo& info : kTimers) {
    Counter& counter = counters_[static_cast<std::size_t>(indexOf(&info))];
    const bool shouldRun = counting(info);
    if (shouldRun && !counter.running) start(info, counter, now);
    if (!shouldRun && counter.running) stop(info, counter, now);
  }
}

// For a change of clock frequency: running counters are moved to the new rate.
void Timers::reclock(TimeUs now) {
  for (const TimerInfo& info : kTimers) {
    Counter& counter = counters_[static_cast<std::size_t>(indexOf(&info))];
    if (counter.running) counter.update.reclock(now, clockHz(info));
  }
  // Last, because the same change may have started or stopped timers; those started here are armed
  // at the new rate by start itself.
  sync(now);
}

// Stopped counters take part in the minimum as well, so a disarmed update must report a due time
// that cannot win. The result is kNever when nothing is earlier.
TimeUs Timers::nextDue() const {
  TimeUs next = kNever;
  for (const Counter& counter : counters_) next = std::min(next, counter.update.due());
  return next;
}

// The update event: UIF set, the preloaded PSC and ARR take effect for the
// next period; one-pulse mode stops the counter (RM0383 12.3.1, 12.3.15).
bool Timers::fireDue(TimeUs now) {
  // Tells the caller whether any update happened. Each due timer fires at most once per call.
  bool fired = false;
  for (const TimerInfo& info : kTimers) {
    Counter& counter = counters_[static_cast<std::size_t>(indexOf(&info))];
    if (!counter.running || counter.update.due() > now) continue;
    fired = true;
    info.block->SR |= TIM_SR::UIF;
    info.block->CNT = 0;
    // Read at the event, not when the period began, so values written meanwhile govern the next
    // period only.
    const std::uint64_t period = periodTicks(info);
    if ((info.block->CR1 & TIM_CR1::OPM) != 0) info.block->CR1 &= ~TIM_CR1::CEN;
    // ARR may have been set to 0, or CEN cleared, during the period that just ended. The position
    // is reset so that a later start runs a full period.
    if (period == 0 || (info.block->CR1 & TIM_CR1::CEN) == 0) {
      counter.ticksIntoPeriod = 0;
      counter.update.disarm();
      counter.running = false;
    } else {
      counter.update.repeatAfter(period);
    }
  }
  return fired;
}

// Computed afresh from the registers, so a line stays asserted until the flag is cleared or its
// enable bit is turned off.
bool Timers::irqAsserted(int irqn) const {
  for (const TimerInfo& info : kTimers) {
    for (int line = 0; line < 4; ++line) {
      // SR and DIER can be ANDed directly because each flag and its enable bit share a position.
      // The search goes on after a timer without a match, since timers share lines: 25 serves both
      // TIM1's update and TIM10.
      if (info.irqs[line] == irqn && (info.block->SR & info.block->DIER & kLineFlags[line]) != 0) return true;
    }
  }
  return false;
}

// The frequency of the square wave that TIM1 channel 1 puts on PA8, or 0 when there is none. It
// needs the whole chain: timer clock, counter, channel output, main output enable, the channel set
// as an output, and the pin switched to the timer.
double Timers::toneHz() const {
  const TimerInfo& tim1 = kTimers[0];
  TIM_TypeDef* const t = tim1.block;
  const bool enabled = Rcc::apb2Enabled(tim1.clockBit) && (t->CR1 & TIM_CR1::CEN) != 0 &&
                       (t->CCER & TIM_CCER::CC1E) != 0 && (t->BDTR & TIM_BDTR::MOE) != 0 &&
                       (t->CCMR1 & TIM_CCMR::CC1S_Msk) == 0 && Gpio::isAlternate(GPIOA, 8, GPIO_AF1_TIM1);
  if (!enabled) return 0.0;
  const double counterHz = static_cast<double>(clockHz(tim1)) / ((t->PSC & 0xFFFFU) + 1.0);
  const std::uint32_t reload = t->ARR & 0xFFFFU;
  if (reload == 0) return 0.0;
  switch ((t->CCMR1 & TIM_CCMR::OC1M_Msk) >> TIM_CCMR::OC1M_Pos) {
    case 3:  // toggle: one half period per counter period
      // A full wave takes two toggles: a 1 MHz count with ARR 499 gives 1000 Hz here, where PWM
      // would give 2000 Hz.
      return counterHz / (2.0 * (reload + 1.0));
    case 6:
    case 7: {  // PWM: a square wave only while the compare value lies inside the period
      const std::uint32_t compare = t->CCR1 & 0xFFFFU;
      // A compare value of 0 or above ARR holds the output at one level for the whole period.
      // Equal to ARR still leaves one count at the other level.
      return compare > 0 && compare <= reload ? counterHz / (reload + 1.0) : 0.0;
    }
    default:
      return 0.0;  // frozen or forced levels make no wave
  }
}

// ---- set-up ----

HAL_StatusTypeDef Timers::checkBase(const TimerInfo& info, const TIM_Base_InitTypeDef& init) {
  const std::uint32_t mode = init.CounterMode;
  // Checked for every timer, although writeBase stores the mode only on those that have counter
  // modes.
  if (mode != TIM_COUNTERMODE_UP && mode != TIM_COUNTERMODE_DOWN && mode != TIM_COUNTERMODE_CENTERALIGNED1 &&
      mode != TIM_COUNTERMODE_CENTERALIGNED2 && mode != TIM_COUNTERMODE_CENTERALIGNED3) {
    return chip_.refuse(notOneOf("Init.CounterMode", mode, "TIM_COUNTERMODE_x"));
  }
  if (init.ClockDivision != TIM_CLOCKDIVISION_DIV1 && init.ClockDivision != TIM_CLOCKDIVISION_DIV2 &&
      init.ClockDivision != TIM_CLOCKDIVISION_DIV4) {
    return chip_.refuse(notOneOf("Init.ClockDivision", init.ClockDivision, "TIM_CLOCKDIVISION_x"));
  }
  if (init.AutoReloadPreload != TIM_AUTORELOAD_PRELOAD_DISABLE &&
      init.AutoReloadPreload != TIM_AUTORELOAD_PRELOAD_ENABLE) {
    return chip_.refuse(
        notOneOf("Init.AutoReloadPreload", init.AutoReloadPreload, "TIM_AUTORELOAD_PRELOAD_x"));
  }
  if (init.Prescaler > 0xFFFFU) return chip_.refuse(outOfRange("Init.Prescaler", init.Prescaler, 0, 0xFFFF));
  // For the 32-bit timers this leaves 0 as the only refused period; it would block the counter.
  const std::uint32_t maxPeriod = info.wide ? 0xFFFFFFFFU : 0xFFFFU;
  if (init.Period == 0 || init.Period > maxPeriod) {
    return chip_.refuse(outOfRange("Init.Period", init.Period, 1, maxPeriod));
  }
  if (info.advanced && init.RepetitionCounter > 0xFFU) {
    return chip_.refuse(outOfRange("Init.RepetitionCounter", init.RepetitionCounter, 0, 255));
  }
  return HAL_OK;
}

// The update generated by software reloads the prescaler and restarts the
// count; with URS clear it raises UIF too (RM0383 12.4.6).
void Timers::generateUpdate(const TimerInfo& info) {
  info.block->CNT = 0;
  if ((info.block->CR1 & TIM_CR1::URS) == 0) info.block->SR |= TIM_SR::UIF;
  Counter& counter = counters_[static_cast<std::size_t>(indexOf(&info))];
  // Cleared before the restart below, otherwise start would take the old position and shorten the
  // first period.
  counter.ticksIntoPeriod = 0;
  if (counter.running) start(info, counter, chip_.now());
}

// Loads the time base from settings that checkBase has passed. The period registers are written
// before the update is generated, because a running counter is re-armed from their values.
void Timers::writeBase(const TimerInfo& info, const TIM_Base_InitTypeDef& init) {
  std::uint32_t cr1 = info.block->CR1;
  if (info.fullFeatured) cr1 = (cr1 & ~(TIM_CR1::DIR | TIM_CR1::CMS_Msk)) | init.CounterMode;
  cr1 = (cr1 & ~(TIM_CR1::CKD_Msk | TIM_CR1::ARPE)) | init.ClockDivision | init.AutoReloadPreload;
  info.block->CR1 = cr1;
  info.block->ARR = init.Period;
  info.block->PSC = init.Prescaler;
  if (info.advanced) info.block->RCR = init.RepetitionCounter;
  generateUpdate(info);
}

// Shared by the base and output-compare inits, which differ only in the hook they call. Nothing is
// written until the settings have passed, and the hook comes before the clock test so that it can
// enable the timer's clock.
HAL_StatusTypeDef Timers::baseInit(TIM_HandleTypeDef* htim, bool outputCompare) {
  const TimerInfo* info = checkedHandle(htim, true);
  if (info == nullptr) return HAL_ERROR;
  if (checkBase(*info, htim->Init) != HAL_OK) return HAL_ERROR;
  // A handle that has been initialised before skips the hook and keeps its lock state.
  if (htim->State == HAL_TIM_STATE_RESET) {
    unlock(htim->Lock);
    const char* hookName = outputCompare ? "HAL_TIM_OC_MspInit" : "HAL_TIM_Base_MspInit";
    if (auto hook = chip_.hook<void (*)(TIM_HandleTypeDef*)>(hookName)) hook(htim);
  }
  const bool clocked = info->apb2 ? Rcc::apb2Enabled(info->clockBit) : Rcc::apb1Enabled(info->clockBit);
  if (!clocked) {
    chip_.fault(std::string(info->name) + "'s clock is off (RCC_" + (info->apb2 ? "APB2" : "APB1") + "ENR." +
                info->name + "EN): its registers cannot be set up");
  }
  htim->State = HAL_TIM_STATE_BUSY;
  writeBase(*info, htim->Init);
  // All four states are set even on timers with fewer channels; channelValid keeps the surplus
  // ones from being used.
  for (int i = 0; i < 4; ++i) {
    htim->ChannelState[i] = HAL_TIM_CHANNEL_STATE_READY;
    htim->ChannelNState[i] = HAL_TIM_CHANNEL_STATE_READY;
  }
  htim->State = HAL_TIM_STATE_READY;
  chip_.syncPeripherals();
  // The generated update may have raised UIF, so on a second init with UIE still set an interrupt
  // can be due at once.
  chip_.takeInterrupts();
  return HAL_OK;
}

HAL_StatusTypeDef Timers::baseStartIt(TIM_HandleTypeDef* htim) {
  const TimerInfo& info = *checkedHandle(htim, false);
  // The state stays BUSY while the base runs, so a second start without a stop in between returns
  // HAL_ERROR and changes nothing.
  if (htim->State != HAL_TIM_STATE_READY) return HAL_ERROR;
  htim->State = HAL_TIM_STATE_BUSY;
  // A UIF left over from baseInit is still set here, so with URS clear the first interrupt can
  // come at once instead of after one period.
  info.block->DIER |= TIM_DIER::UIE;
  // In trigger mode the trigger input is what sets CEN, so software leaves it alone.
  if (!(info.fullFeatured && (info.block->SMCR & TIM_SMCR::SMS_Msk) == kSlaveTriggerMode)) {
    info.block->CR1 |= TIM_CR1::CEN;
  }
  chip_.syncPeripherals();
  chip_.takeInterrupts();
  return HAL_OK;
}

HAL_StatusTypeDef Timers::baseStopIt(TIM_HandleTypeDef* htim) {
  const TimerInfo& info = *checkedHandle(htim, false);
  info.block->DIER &= ~TIM_DIER::UIE;
  // The counter goes on while any channel output is enabled, because ocStart uses the same
  // counter; only the interrupt is turned off then.
  if ((info.block->CCER & (TIM_CCER::CCxE_ALL | TIM_CCER::CCxNE_ALL)) == 0) info.block->CR1 &= ~TIM_CR1::CEN;
  htim->State = HAL_TIM_STATE_READY;
  chip_.syncPeripherals();
  return HAL_OK;
}

// Selects the internal clock or the external trigger input. The trigger's polarity, prescaler and
// filter are checked only when that input is chosen and are otherwise ignored.
HAL_StatusTypeDef Timers::configClockSource(TIM_HandleTypeDef* htim, const TIM_ClockConfigTypeDef* config) {
  const TimerInfo* info = checkedHandle(htim, true);
  if (info == nullptr) return HAL_ERROR;
  if (config == nullptr) return chip_.refuse("sClockSourceConfig is null");
  const std::uint32_t source = config->ClockSource;
  if (source != TIM_CLOCKSOURCE_INTERNAL && source != TIM_CLOCKSOURCE_ETRMODE2) {
    return chip_.refuse(
        notOneOf("ClockSource", source, "TIM_CLOCKSOURCE_INTERNAL, TIM_CLOCKSOURCE_ETRMODE2"));
  }
  if (source == TIM_CLOCKSOURCE_ETRMODE2) {
    if (!info->fullFeatured) return chip_.refuse(std::string(info->name) + " has no external trigger input");
    if (config->ClockPolarity != 0 && config->ClockPolarity != TIM_SMCR::ETP) {
      return chip_.refuse(
          notOneOf("ClockPolarity", config->ClockPolarity, "non-inverted 0, inverted 0x8000"));
    }
    if ((config->ClockPrescaler & ~TIM_SMCR::ETPS_Msk) != 0) {
      return chip_.refuse(notOneOf("ClockPrescaler", config->ClockPrescaler, "0, 0x1000, 0x2000, 0x3000"));
    }
    if (config->ClockFilter > 0xFU)
      return chip_.refuse(outOfRange("ClockFilter", config->ClockFilter, 0, 15));
  }
  if (htim->Lock == HAL_LOCKED) return HAL_BUSY;
  lock(htim->Lock);
  htim->State = HAL_TIM_STATE_BUSY;
  // Slave mode and the trigger fields are cleared for either source, so choosing the internal
  // clock also undoes an earlier external set-up.
  std::uint32_t smcr = info->block->SMCR & ~(TIM_SMCR::SMS_Msk | TIM_SMCR::TS_Msk | TIM_SMCR::ETF_Msk |
                                             TIM_SMCR::ETPS_Msk | TIM_SMCR::ECE | TIM_SMCR::ETP);
  if (source == TIM_CLOCKSOURCE_ETRMODE2) {
    // The filter is the one value not yet in register position: 5 becomes 0x500. Once ECE is set,
    // counting is false and the following sync can stop the timer.
    smcr |= config->ClockPolarity | config->ClockPrescaler | (config->ClockFilter << 8) | TIM_SMCR::ECE;
  }
  info->block->SMCR = smcr;
  htim->State = HAL_TIM_STATE_READY;
  unlock(htim->Lock);
  chip_.syncPeripherals();
  return HAL_OK;
}

// Sets up one output channel but does not start it: the channel's enable bit is off on return and
// ocStart sets it.
HAL_StatusTypeDef Timers::ocConfigChannel(TIM_HandleTypeDef* htim, const TIM_OC_InitTypeDef* config,
                                          std::uint32_t channel) {
  const TimerInfo* info = checkedHandle(htim, true);
  if (info == nullptr) return HAL_ERROR;
  if (config == nullptr) return chip_.refuse("sConfig is null");
  if (!channelValid(*info, channel)) {
    return chip_.refuse("Channel " + hex(channel) + " is not a channel of " + info->name);
  }
  if ((config->OCMode & ~TIM_CCMR::OC1M_Msk) != 0)
    return chip_.refuse(notOneOf("OCMode", config->OCMode, "TIM_OCMODE_x"));
  if (!info->wide && config->Pulse > 0xFFFFU)
    return chip_.refuse(outOfRange("Pulse", config->Pulse, 0, 0xFFFF));
  if (config->OCPolarity != TIM_OCPOLARITY_HIGH && config->OCPolarity != TIM_OCPOLARITY_LOW) {
    return chip_.refuse(
        notOneOf("OCPolarity", config->OCPolarity, "TIM_OCPOLARITY_HIGH, TIM_OCPOLARITY_LOW"));
  }
  const int n = channelIndex(channel);
  // TIM1's fourth channel has no complementary output, so the N settings are neither checked nor
  // written for it.
  const bool complementary = info->advanced && n < 3;
  if (complementary) {
    if (config->OCNPolarity != TIM_OCNPOLARITY_HIGH && config->OCNPolarity != TIM_OCNPOLARITY_LOW) {
      return chip_.refuse(
          notOneOf("OCNPolarity", config->OCNPolarity, "TIM_OCNPOLARITY_HIGH, TIM_OCNPOLARITY_LOW"));
    }
    if (config->OCIdleState != TIM_OCIDLESTATE_RESET && config->OCIdleState != TIM_OCIDLESTATE_SET) {
      return chip_.refuse(
          notOneOf("OCIdleState", config->OCIdleState, "TIM_OCIDLESTATE_RESET, TIM_OCIDLESTATE_SET"));
    }
    if (config->OCNIdleState != TIM_OCNIDLESTATE_RESET && config->OCNIdleState != TIM_OCNIDLESTATE_SET) {
      return chip_.refuse(
          notOneOf("OCNIdleState", config->OCNIdleState, "TIM_OCNIDLESTATE_RESET, TIM_OCNIDLESTATE_SET"));
    }
  }
  if (htim->Lock == HAL_LOCKED) return HAL_BUSY;
  lock(htim->Lock);
  TIM_TypeDef* const t = info->block;
  // CCER has four bits per channel; channel 3 (n = 2) starts at bit 8.
  const int ccerShift = 4 * n;
  t->CCER &= ~(TIM_CCER::CC1E << ccerShift);
  volatile std::uint32_t& ccmr = n < 2 ? t->CCMR1 : t->CCMR2;
  // Each CCMR register holds two channels, one per byte: n = 1 is the upper byte of CCMR1, n = 2
  // the lower byte of CCMR2.
  const int ccmrShift = 8 * (n & 1);
  // Clearing CC1S along with the mode makes the channel an output, even if it was a capture input
  // before.
  ccmr = (ccmr & ~((TIM_CCMR::OC1M_Msk | TIM_CCMR::CC1S_Msk) << ccmrShift)) | (config->OCMode << ccmrShift);
  std::uint32_t ccer = (t->CCER & ~(TIM_CCER::CC1P << ccerShift)) | (config->OCPolarity << ccerShift);
  if (complementary) {
    ccer &= ~((TIM_CCER::CC1NP | TIM_CCER::CC1NE) << ccerShift);
    ccer |= config->OCNPolarity << ccerShift;
  }
  if (info->advanced) {
    // CR2 has two idle-state bits per channel, one for the output and one for its complement.
    const int ois = 2 * n;
    const std::uint32_t idle = config->OCIdleState | (complementary ? config->OCNIdleState : 0U);
    t->CR2 = (t->CR2 & ~((TIM_CR2::OIS1 | TIM_CR2::OIS1N) << ois)) | (idle << ois);
  }
  volatile std::uint32_t* const compare[] = {&t->CCR1, &t->CCR2, &t->CCR3, &t->CCR4};
  *compare[n] = config->Pulse;
  // Written last, so the new polarity reaches the pin control only after the mode and compare
  // value are in place.
  t->CCER = ccer;
  unlock(htim->Lock);
  chip_.syncPeripherals();
  return HAL_OK;
}

// The channel-state rules of the library: a channel that runs is busy, and
// starting it again is refused without touching anything.
HAL_StatusTypeDef Timers::ocStart(TIM_HandleTypeDef* htim, std::uint32_t channel) {
  const TimerInfo& info = *checkedHandle(htim, false);
  if (!channelValid(info, channel))
    chip_.fault("Channel " + hex(channel) + " is not a channel of " + info.name);
  const int n = channelIndex(channel);
  // Only the channel's own state matters, not htim->State, so a channel can be started while
  // baseStartIt has the base running.
  if (htim->ChannelState[n] != HAL_TIM_CHANNEL_STATE_READY) return HAL_ERROR;
  htim->ChannelState[n] = HAL_TIM_CHANNEL_STATE_BUSY;
  info.block->CCER |= TIM_CCER::CC1E << (4 * n);
  // TIM1's outputs stay off without the main output enable, whatever CCER says.
  if (info.advanced) info.block->BDTR |= TIM_BDTR::MOE;
  if (!(info.fullFeatured && (info.block->SMCR & TIM_SMCR::SMS_Msk) == kSlaveTriggerMode)) {
    info.block->CR1 |= TIM_CR1::CEN;
  }
  chip_.syncPeripherals();
  return HAL_OK;
}

// The main output and the counter stop only when no channel uses them; the
// count stays where it stopped.
HAL_StatusTypeDef Timers::ocStop(TIM_HandleTypeDef* htim, std::uint32_t channel) {
  const TimerInfo& info = *checkedHandle(htim, false);
  if (!channelValid(info, channel))
    chip_.fault("Channel " + hex(channel) + " is not a channel of " + info.name);
  const int n = channelIndex(channel);
  // Cleared before the idle test so that this channel does not count as a user. With channels 1
  // and 2 running, stopping 1 leaves the counter going for 2.
  info.block->CCER &= ~(TIM_CCER::CC1E << (4 * n));
  const bool idle = (info.block->CCER & (TIM_CCER::CCxE_ALL | TIM_CCER::CCxNE_ALL)) == 0;
  if (info.advanced && idle) info.block->BDTR &= ~TIM_BDTR::MOE;
  if (idle) info.block->CR1 &= ~TIM_CR1::CEN;
  htim->ChannelState[n] = HAL_TIM_CHANNEL_STATE_READY;
  chip_.syncPeripherals();
  return HAL_OK;
}

// Writes the trigger output and master/slave bits. No sync follows, because counting looks at
// neither field.
HAL_StatusTypeDef Timers::masterConfig(TIM_HandleTypeDef* htim, const TIM_MasterConfigTypeDef* config) {
  const TimerInfo* info = checkedHandle(htim, true);
  if (info == nullptr) return HAL_ERROR;
  if (config == nullptr) return chip_.refuse("sMasterConfig is null");
  if (!info->fullFeatured) return chip_.refuse(std::string(info->name) + " has no master mode");
  if ((config->MasterOutputTrigger & ~TIM_CR2::MMS_Msk) != 0) {
    return chip_.refuse(notOneOf("MasterOutputTrigger", config->MasterOutputTrigger, "TIM_TRGO_x"));
  }
  if (config->MasterSlaveMode != TIM_MASTERSLAVEMODE_ENABLE &&
      config->MasterSlaveMode != TIM_MASTERSLAVEMODE_DISABLE) {
    return chip_.refuse(notOneOf("MasterSlaveMode", config->MasterSlaveMode, "TIM_MASTERSLAVEMODE_x"));
  }
  if (htim->Lock == HAL_LOCKED) return HAL_BUSY;
  lock(htim->Lock);
  htim->State = HAL_TIM_STATE_BUSY;
  info->block->CR2 = (info->block->CR2 & ~TIM_CR2::MMS_Msk) | config->MasterOutputTrigger;
  info->block->SMCR = (info->block->SMCR & ~TIM_SMCR::MSM) | config->MasterSlaveMode;
  htim->State = HAL_TIM_STATE_READY;
  unlock(htim->Lock);
  return HAL_OK;
}

// Builds BDTR from the configuration alone, not from its old value. MOE is not among the fields,
// so the main output goes off and comes back with the next ocStart; call this before starting
// channels.
HAL_StatusTypeDef Timers::breakDeadTime(TIM_HandleTypeDef* htim,
                                        const TIM_BreakDeadTimeConfigTypeDef* config) {
  const TimerInfo* info = checkedHandle(htim, true);
  if (info == nullptr) return HAL_ERROR;
  if (config == nullptr) return chip_.refuse("sBreakDeadTimeConfig is null");
  if (!info->advanced) return chip_.refuse(std::string(info->name) + " has no break and dead-time unit");
  const struct {
    const char* field;
    std::uint32_t value;
    std::uint32_t mask;
  } fields[] = {
      {"OffStateRunMode", config->OffStateRunMode, TIM_BDTR::OSSR},
      {"OffStateIDLEMode", config->OffStateIDLEMode, TIM_BDTR::OSSI},
      {"LockLevel", config->LockLevel, TIM_BDTR::LOCK_Msk},
      {"DeadTime", config->DeadTime, TIM_BDTR::DTG_Msk},
      {"BreakState", config->BreakState, TIM_BDTR::BKE},
      {"BreakPolarity", config->BreakPolarity, TIM_BDTR::BKP},
      {"AutomaticOutput", config->AutomaticOutput, TIM_BDTR::AOE},
  };
  std::uint32_t bdtr = 0;
  for (const auto& f : fields) {
    // A value may use only the bits of its own field, so the values can be ORed together without
    // disturbing one another.
    if ((f.value & ~f.mask) != 0)
      return chip_.refuse(std::string(f.field) + " " + hex(f.value) + " is not a valid setting");
    bdtr |= f.value;
  }
  if (config->BreakFilter != 0)
    return chip_.refuse("BreakFilter " + std::to_string(config->BreakFilter) +
                        ": this chip's break input has no filter (must be 0)");
  if (htim->Lock == HAL_LOCKED) return HAL_BUSY;
  lock(htim->Lock);
  info->block->BDTR = bdtr;
  unlock(htim->Lock);
  chip_.syncPeripherals();
  return HAL_OK;
}

// Each raised and enabled event: its flag cleared, its callback called.
void Timers::irqHandler(TIM_HandleTypeDef* htim) {
  const TimerInfo& info = *checkedHandle(htim, false);
  TIM_TypeDef* const t = info.block;
  using Callback = void (*)(TIM_HandleTypeDef*);
  // Reads the registers at each call, so a callback that clears a flag or disables an interrupt
  // affects the checks after it.
  const auto raised = [t](std::uint32_t flag) { return (t->SR & flag) != 0 && (t->DIER & flag) != 0; };
  const auto call = [this, htim](const char* name) {
    // A callback the application does not define is skipped; its flag has been cleared all the
    // same.
    if (auto callback = chip_.hook<Callback>(name)) callback(htim);
  };
  static constexpr HAL_TIM_ActiveChannel kActive[] = {HAL_TIM_ACTIVE_CHANNEL_1, HAL_TIM_ACTIVE_CHANNEL_2,
                                                      HAL_TIM_ACTIVE_CHANNEL_3, HAL_TIM_ACTIVE_CHANNEL_4};
  for (int n = 0; n < 4; ++n) {
    const std::uint32_t flag = TIM_SR::CC1IF << n;
    if (!raised(flag)) continue;
    t->SR &= ~flag;  // rc_w0: the other flags stay
    // Tells the callback which channel it is serving; it holds only until the callbacks return.
    htim->Channel = kActive[n];
    const std::uint32_t ccmr = n < 2 ? t->CCMR1 : t->CCMR2;
    // A non-zero CC1S field means the channel is an input, so the event was a capture. An output's
    // compare match calls both callbacks below, whatever its mode.
    if (((ccmr >> (8 * (n & 1))) & TIM_CCMR::CC1S_Msk) != 0) {
      call("HAL_TIM_IC_CaptureCallback");
    } else {
      call("HAL_TIM_OC_DelayElapsedCallback");
      call("HAL_TIM_PWM_PulseFinishedCallback");
    }
    htim->Channel = HAL_TIM_ACTIVE_CHANNEL_CLEARED;
  }
  if (raised(TIM_SR::UIF)) {
    // Cleared before the callback, so an update raised while it runs stays pending and is not
    // lost.
    t->SR &= ~TIM_SR::UIF;
    call("HAL_TIM_PeriodElapsedCallback");
  }
  if (raised(TIM_SR::BIF)) {
    t->SR &= ~TIM_SR::BIF;
    call("HAL_TIMEx_BreakCallback");
  }
  if (raised(TIM_SR::TIF)) {
    t->SR &= ~TIM_SR::TIF;
    call("HAL_TIM_TriggerCallback");
  }
  if (raised(TIM_SR::COMIF)) {
    t->SR &= ~TIM_SR::COMIF;
    call("HAL_TIMEx_CommutCallback");
  }
}

}  // namespace vchip
