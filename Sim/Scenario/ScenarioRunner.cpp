#include "ScenarioRunner.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "DisplayText.h"
#include "Units.h"

namespace scenario {
namespace {

constexpr TimeUs kUsPerMs = 1000;
constexpr double kToneTolerance = 0.01;  // relative
constexpr double kBeepLengthToleranceMs = 2.0;

bool sameTone(double actual, double expected) {
  return std::fabs(actual - expected) <= expected * kToneTolerance;
}

std::string describeTone(const std::optional<double>& hz) {
  return hz ? formatNumber(*hz, 2) + " Hz" : std::string("off");
}

std::string describeExpected(const ExpectBeeps& expect) {
  if (expect.beeps.empty()) return "no beeps";
  std::string text = "beeps";
  for (const ExpectedBeep& beep : expect.beeps) {
    text += " " + formatNumber(beep.hz, 3);
    if (beep.lengthMs) text += "@" + formatNumber(*beep.lengthMs, 3);
  }
  return text;
}

std::string describeExpectation(const Action& action) {
  if (const auto* display = std::get_if<ExpectDisplay>(&action)) return "display \"" + display->text + "\"";
  if (const auto* tone = std::get_if<ExpectTone>(&action)) return "tone " + describeTone(tone->hz);
  if (const auto* beeps = std::get_if<ExpectBeeps>(&action)) return describeExpected(*beeps);
  return std::get<ExpectHalted>(action).halted ? "halted" : "running";
}

}  // namespace

RunOutcome ScenarioRunner::run(const Scenario& scenario) {
  RunOutcome outcome;
  if (trace_ != nullptr) trace_->sample(target_);
  for (const Step& step : scenario.steps) {
    board::Board& board = target_.board();
    std::optional<std::string> found;
    bool isExpectation = false;
    std::visit(
        [&](const auto& action) {
          using A = std::decay_t<decltype(action)>;
          if constexpr (std::is_same_v<A, AdvanceTo>) {
            advanceTo(action.time);
          } else if constexpr (std::is_same_v<A, Press>) {
            board.press(target_.now(), action.key);
          } else if constexpr (std::is_same_v<A, Release>) {
            board.release(target_.now(), action.key);
          } else if constexpr (std::is_same_v<A, SetKnobPosition>) {
            board.setKnobPosition(target_.now(), action.knob, action.position);
          } else if constexpr (std::is_same_v<A, SetKnobRaw>) {
            board.setKnobRaw(target_.now(), action.knob, action.raw);
          } else {
            isExpectation = true;
            found = check(action);
          }
        },
        step.action);
    // A clean display is expected of every run: the digit address and the
    // segment latch change only while the digit decoder is off.
    if (const std::uint64_t glitches = board.glitchCount(); glitches != 0) {
      outcome.passed = false;
      outcome.line = step.line;
      outcome.message = "expected a display without glitches, got " + std::to_string(glitches) + " glitch" +
                        (glitches == 1 ? "" : "es") + " by t=" + formatMs(target_.now()) + " ms";
      break;
    }
    if (!isExpectation) continue;
    ++outcome.expectations;
    if (!found) continue;
    outcome.passed = false;
    outcome.line = step.line;
    outcome.message = "expected " + describeExpectation(step.action) + ", got " + *found +
                      " at t=" + formatMs(target_.now()) + " ms";
    const bool aboutHalting = std::holds_alternative<ExpectHalted>(step.action);
    if (!aboutHalting && target_.halted())
      outcome.message += " (the processor has halted: " + target_.haltReason() + ")";
    break;
  }
  return outcome;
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
  if (target_.now() < time) {
    target_.runUntil(time);
    trace_->sample(target_);
  }
}

std::optional<std::string> ScenarioRunner::check(const ExpectDisplay& expect) {
  const board::DisplayState shown = target_.board().display(target_.now());
  if (shown == expect.shown) return std::nullopt;
  return "\"" + describeDisplay(shown) + "\"";
}

std::optional<std::string> ScenarioRunner::check(const ExpectTone& expect) {
  const double hz = target_.board().toneHz();
  const bool holds = expect.hz ? hz > 0.0 && sameTone(hz, *expect.hz) : hz == 0.0;
  if (holds) return std::nullopt;
  return describeTone(hz > 0.0 ? std::optional<double>(hz) : std::nullopt);
}

std::optional<std::string> ScenarioRunner::check(const ExpectBeeps& expect) {
  const auto& beeps = target_.board().beeps();
  const std::size_t count = beeps.size() - beepMark_;
  bool holds = count == expect.beeps.size();
  std::string found;
  for (std::size_t i = 0; i < count; ++i) {
    const board::Beep& beep = beeps[beepMark_ + i];
    std::optional<double> lengthMs;
    if (beep.endUs)
      lengthMs = static_cast<double>(*beep.endUs - beep.startUs) / static_cast<double>(kUsPerMs);
    if (holds) {
      const ExpectedBeep& expected = expect.beeps[i];
      holds = sameTone(beep.hz, expected.hz) &&
              (!expected.lengthMs ||
               (lengthMs && std::fabs(*lengthMs - *expected.lengthMs) <= kBeepLengthToleranceMs));
    }
    found += (i == 0 ? "" : " ") + formatNumber(beep.hz, 2);
    found += lengthMs ? "@" + formatNumber(*lengthMs, 3) : std::string(" (still sounding)");
  }
  if (holds) {
    beepMark_ = beeps.size();
    return std::nullopt;
  }
  return count == 0 ? std::string("none") : found;
}

std::optional<std::string> ScenarioRunner::check(const ExpectHalted& expect) {
  if (target_.halted() == expect.halted) return std::nullopt;
  return target_.halted() ? "halted (" + target_.haltReason() + ")" : std::string("running");
}

}  // namespace scenario
