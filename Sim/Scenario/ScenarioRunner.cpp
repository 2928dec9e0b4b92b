/*
 * Plays a scenario's steps in order on the target: a step moves virtual time, changes an input at
 * the target's current time, or compares the board with what is expected. After each step the
 * ended beeps are taken off the board's list and the glitch count is tested, so a glitch also
 * fails a step that expects nothing. Waits with `within` add the time they used to lateUs_, and
 * later relative steps shift by it. heard_, beepsPastKept_ and beepMark_ together decide which
 * beeps the next `expect beeps` must account for.
 */
#include "ScenarioRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "DisplayText.h"
#include "KnobPositions.h"
#include "Units.h"

namespace scenario {
namespace {

constexpr TimeUs kUsPerMs = 1000;
constexpr double kToneTolerance = 0.01;  // relative
constexpr double kBeepLengthToleranceMs = 2.0;
// A message lists this many beeps, then how many there are.
constexpr std::size_t kBeepsShown = 8;

// The margin scales with the expected tone: for 500 Hz it is 5 Hz, so about 495 to 505 Hz match.
bool sameTone(double actual, double expected) {
  return std::fabs(actual - expected) <= expected * kToneTolerance;
}

std::string describeTone(const std::optional<double>& hz) {
  return hz ? formatNumber(*hz, 2) + " Hz" : std::string("off");
}

std::string beepCount(std::size_t count) {
  return " ... (" + std::to_string(count) + " beeps)";
}

// Ten expected beeps print as the first eight and then " ... (10 beeps)". A length appears only
// where the scenario gave one.
std::string describeExpected(const ExpectBeeps& expect) {
  if (expect.beeps.empty()) return "no beeps";
  std::string text = "beeps";
  for (std::size_t i = 0; i < expect.beeps.size() && i < kBeepsShown; ++i) {
    const ExpectedBeep& beep = expect.beeps[i];
    text += " " + formatNumber(beep.hz, 3);
    if (beep.lengthMs) text += "@" + formatNumber(*beep.lengthMs, 3);
  }
  if (expect.beeps.size() > kBeepsShown) text += beepCount(expect.beeps.size());
  return text;
}

std::string describeWithin(const std::optional<TimeUs>& withinUs) {
  return withinUs ? " within " + formatMs(*withinUs) + " ms" : std::string();
}

// Takes expectations only: for another kind of action the last std::get would throw
// std::bad_variant_access. run() calls it only after a check has failed.
std::string describeExpectation(const Action& action) {
  if (const auto* display = std::get_if<ExpectDisplay>(&action))
    return "display \"" + display->text + "\"" + describeWithin(display->withinUs);
  if (const auto* tone = std::get_if<ExpectTone>(&action))
    return "tone " + describeTone(tone->hz) + describeWithin(tone->withinUs);
  if (const auto* beeps = std::get_if<ExpectBeeps>(&action)) return describeExpected(*beeps);
  return std::get<ExpectHalted>(action).halted ? "halted" : "running";
}

}  // namespace

RunOutcome ScenarioRunner::run(const Scenario& scenario) {
  RunOutcome outcome;
  // One slot beyond the longest expectation is enough to show a surplus. If the longest lists 3
  // beeps, 4 are kept and a fifth is only counted.
  keptBeeps_ = 1;
  for (const Step& step : scenario.steps) {
    if (const auto* expect = std::get_if<ExpectBeeps>(&step.action))
      keptBeeps_ = std::max(keptBeeps_, expect->beeps.size() + 1);
  }
  if (trace_ != nullptr) {
    trace_->sample(target_);
    if (scenario.options.lseFault) trace_->input(target_.now(), "fault lse");
  }
  for (const Step& step : scenario.steps) {
    board::Board& board = target_.board();
    // For an expectation, an empty `found` means that it held; otherwise it carries what was seen
    // instead.
    std::optional<std::string> found;
    std::optional<std::string> unreachable;
    bool isExpectation = false;
    std::visit(
        [&](const auto& action) {
          using A = std::decay_t<decltype(action)>;
          if constexpr (std::is_same_v<A, AdvanceTo>) {
            unreachable = advance(action);
          } else if constexpr (std::is_same_v<A, Press>) {
            board.press(target_.now(), action.key);
            input(std::string("press ") + std::string(board::keyName(action.key)));
          } else if constexpr (std::is_same_v<A, Release>) {
            board.release(target_.now(), action.key);
            input(std::string("release ") + std::string(board::keyName(action.key)));
          } else if constexpr (std::is_same_v<A, SetKnobPosition>) {
            sim::setKnobPosition(board, target_.now(), action.knob, action.position);
            input(std::string("knob ") + std::string(board::knobName(action.knob)) + " " +
                  std::to_string(action.position));
          } else if constexpr (std::is_same_v<A, SetKnobRaw>) {
            sim::setKnobReading(board, target_.now(), action.knob, action.raw);
            input(std::string("adc ") + std::string(board::knobName(action.knob)) + " " +
                  std::to_string(action.raw));
          } else if constexpr (std::is_same_v<A, ForgetBeeps>) {
            forgetBeeps();
          } else {
            // The remaining action types are expectations, and overload resolution picks the
            // check. A new action type without a branch above needs a check overload, or this does
            // not compile.
            isExpectation = true;
            found = check(action);
          }
        },
        step.action);
    // Called between steps and not inside a check: check(ExpectTone) keeps an index into the
    // board's list during its wait, and dropping beeps there would shift it.
    collectBeeps();
    // A clean display is expected of every run: the digit address and the
    // segment latch change only while the digit decoder is off.
    if (const std::uint64_t glitches = board.glitchCount(); glitches != 0) {
      // This comes before the step's own result, so a glitch is reported in place of a failed
      // expectation, which is then not counted either.
      outcome.passed = false;
      outcome.line = step.line;
      outcome.message = "expected a display without glitches, got " + std::to_string(glitches) + " glitch" +
                        (glitches == 1 ? "" : "es") + " by t=" + formatMs(target_.now()) + " ms";
      break;
    }
    if (unreachable) {
      outcome.passed = false;
      outcome.line = step.line;
      outcome.message = *unreachable;
      break;
    }
    if (!isExpectation) continue;
    ++outcome.expectations;
    if (!found) continue;
    outcome.passed = false;
    outcome.line = step.line;
    outcome.message = "expected " + describeExpectation(step.action) + ", got " + *found +
                      " at t=" + formatMs(target_.now()) + " ms";
    // check(ExpectHalted) already puts the halt reason in its text, so it is added only to the
    // other expectations, where a halt may explain the failure.
    const bool aboutHalting = std::holds_alternative<ExpectHalted>(step.action);
    if (!aboutHalting && target_.halted())
      outcome.message += " (the processor has halted: " + target_.haltReason() + ")";
    break;
  }
  // Failures leave the loop by break rather than return, so the trace is finished for them too.
  if (trace_ != nullptr) trace_->finish();
  return outcome;
}

std::optional<std::string> ScenarioRunner::advance(const AdvanceTo& step) {
  // A relative step carries its planned time. If it was planned for 2000 ms and earlier waits took
  // 30 ms, it runs to 2030 ms, which keeps the gap between steps.
  if (!step.absolute) {
    advanceTo(step.time + lateUs_);
    return std::nullopt;
  }
  if (step.time < target_.now()) {
    return "expected t=" + formatMs(step.time) +
           " ms still ahead for this 'at', got t=" + formatMs(target_.now()) +
           " ms already (the waits with 'within' before it took that long)";
  }
  // An absolute time puts the run back on plan, so the delay gathered so far must not shift the
  // relative steps that follow.
  lateUs_ = 0;
  advanceTo(step.time);
  return std::nullopt;
}

void ScenarioRunner::input(const std::string& text) {
  if (trace_ != nullptr) trace_->input(target_.now(), text);
}

void ScenarioRunner::advanceTo(TimeUs time) {
  if (trace_ == nullptr) {
    target_.runUntil(time);
    return;
  }
  // Sampled once per ms of virtual time, so that the trace does not depend
  // on how the scenario's waits are cut up.
  for (TimeUs next = (target_.now() / kUsPerMs + 1) * kUsPerMs; next <= time; next += kUsPerMs) {
    target_.runUntil(next);
    trace_->sample(target_);
  }
  // Covers an end between two boundaries: a run to 3400 us samples at 3000 and again at 3400.
  if (target_.now() < time) {
    target_.runUntil(time);
    trace_->sample(target_);
  }
}

// Looks at once, then again at each whole ms and at the deadline. Without `within` the deadline is
// the start, so the display is judged with no time passing.
std::optional<std::string> ScenarioRunner::check(const ExpectDisplay& expect) {
  const board::Board& board = target_.board();
  const TimeUs start = target_.now();
  const TimeUs deadline = start + expect.withinUs.value_or(0);
  constexpr std::size_t kMaxSeen = 6;  // the message names the last few only
  std::vector<std::string> seen;       // the displays that went by while waiting
  bool more = false;
  for (;;) {
    const board::DisplayState shown = board.display(target_.now());
    if (shown == expect.shown) break;
    const std::string text = "\"" + describeDisplay(shown) + "\"";
    // Only a change from the previous look adds an entry: A, A, B, A is kept as A, B, A.
    if (seen.empty() || seen.back() != text) seen.push_back(text);
    if (seen.size() > kMaxSeen) {
      seen.erase(seen.begin());
      more = true;
    }
    // Tested after the comparison, so a display that is right exactly at the deadline still holds.
    if (target_.now() >= deadline) {
      std::string found = seen.back();
      // The last entry is the display at the deadline; the earlier ones follow, oldest first, with
      // "..." when older ones were discarded.
      if (seen.size() > 1) {
        found += more ? " (before it ..." : " (before it";
        for (std::size_t i = 0; i + 1 < seen.size(); ++i) found += (i == 0 ? " " : ", ") + seen[i];
        found += ")";
      }
      return found;
    }
    // A wait of 2000 us begun at 2500 us looks at 2500, 3000, 4000 and 4500 us. Taking the smaller
    // time keeps the last look from passing the deadline.
    advanceTo(std::min(deadline, (target_.now() / kUsPerMs + 1) * kUsPerMs));
  }
  // Only a wait that succeeds adds its time; a failed one ends the run.
  lateUs_ += target_.now() - start;
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::check(const ExpectTone& expect) {
  const board::Board& board = target_.board();
  const TimeUs start = target_.now();
  const TimeUs deadline = start + expect.withinUs.value_or(0);
  // Beeps listed before the wait lie below this index and do not count as heard during it. One
  // that still sounds is covered by toneHz().
  const std::size_t beepsBefore = board.beeps().size();
  for (;;) {
    const double hz = board.toneHz();
    // An expected tone needs a sounding one within tolerance; an expected "off" needs exactly 0
    // Hz.
    if (expect.hz ? hz > 0.0 && sameTone(hz, *expect.hz) : hz == 0.0) break;
    // A beep at the tone that began and ended while waiting was heard too.
    const auto& beeps = board.beeps();
    const bool heard =
        expect.hz && std::any_of(beeps.begin() + static_cast<std::ptrdiff_t>(beepsBefore), beeps.end(),
                                 [&](const board::Beep& beep) { return sameTone(beep.hz, *expect.hz); });
    if (heard) break;
    if (target_.now() >= deadline) {
      std::string found = describeTone(hz > 0.0 ? std::optional<double>(hz) : std::nullopt);
      if (beeps.size() > beepsBefore) {
        found += " (beeps meanwhile:";
        for (std::size_t i = beepsBefore; i < beeps.size(); ++i) found += " " + describeTone(beeps[i].hz);
        found += ")";
      }
      return found;
    }
    advanceTo(std::min(deadline, (target_.now() / kUsPerMs + 1) * kUsPerMs));
  }
  lateUs_ += target_.now() - start;
  return std::nullopt;
}

void ScenarioRunner::collectBeeps() {
  board::Board& board = target_.board();
  const auto& beeps = board.beeps();
  if (beeps.size() < 2) return;
  // All but the last have ended; the last may still sound, or merge with
  // the next.
  for (std::size_t i = 0; i + 1 < beeps.size(); ++i) {
    // Position i in the board's list is beep number beepsDropped() + i. With 5 dropped and the
    // mark at 7, positions 0 and 1 are skipped as already accounted for.
    if (board.beepsDropped() + i < beepMark_) continue;
    if (heard_.size() < keptBeeps_) {
      heard_.push_back(beeps[i]);
    } else {
      ++beepsPastKept_;
    }
  }
  board.dropOldBeeps(1);
}

void ScenarioRunner::forgetBeeps() {
  const board::Board& board = target_.board();
  // The mark goes past the last listed beep even if it still sounds, so its later end does not
  // bring it back.
  beepMark_ = board.beepsDropped() + board.beeps().size();
  heard_.clear();
  beepsPastKept_ = 0;
}

std::optional<std::string> ScenarioRunner::check(const ExpectBeeps& expect) {
  const board::Board& board = target_.board();
  std::vector<board::Beep> beeps = heard_;
  // Once beepsPastKept_ is not 0, the count already exceeds the longest expectation, so the
  // board's beeps cannot change the verdict and are left out.
  for (std::size_t i = 0; i < board.beeps().size() && beepsPastKept_ == 0; ++i)
    if (board.beepsDropped() + i >= beepMark_) beeps.push_back(board.beeps()[i]);
  const std::size_t count = beeps.size() + beepsPastKept_;
  bool holds = count == expect.beeps.size();
  std::string found;
  for (std::size_t i = 0; i < beeps.size(); ++i) {
    const board::Beep& beep = beeps[i];
    // A beep that still sounds has no length: it can match an expectation of the tone alone, but
    // not one that also gives a length.
    std::optional<double> lengthMs;
    if (beep.endUs)
      lengthMs = static_cast<double>(*beep.endUs - beep.startUs) / static_cast<double>(kUsPerMs);
    // While `holds` is true both lists have the same size, so expect.beeps[i] exists.
    if (holds) {
      const ExpectedBeep& expected = expect.beeps[i];
      holds = sameTone(beep.hz, expected.hz) &&
              (!expected.lengthMs ||
               (lengthMs && std::fabs(*lengthMs - *expected.lengthMs) <= kBeepLengthToleranceMs));
    }
    // Only the text stops after eight beeps; the comparison above goes on through the rest.
    if (i >= kBeepsShown) continue;
    found += (i == 0 ? "" : " ") + formatNumber(beep.hz, 2);
    found += lengthMs ? "@" + formatNumber(*lengthMs, 3) : std::string(" (still sounding)");
  }
  if (count > kBeepsShown) found += beepCount(count);
  if (holds) {
    // Beeps that matched are used up, so the next `expect beeps` starts after them.
    forgetBeeps();
    return std::nullopt;
  }
  return count == 0 ? std::string("none") : found;
}

std::optional<std::string> ScenarioRunner::check(const ExpectHalted& expect) {
  if (target_.halted() == expect.halted) return std::nullopt;
  return target_.halted() ? "halted (" + target_.haltReason() + ")" : std::string("running");
}

}  // namespace scenario
