// The cycle profile of the flash image: every modelled cycle charged to a
// stack, the inlined screens kept as frames, handlers as roots, and the
// trace-event timeline's service tick agreeing with the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DebugInfo.h"
#include "ElfImage.h"
#include "EmulatorTestImages.h"
#include "ImageTarget.h"
#include "MemoryImage.h"
#include "Profile.h"
#include "ScenarioFiles.h"
#include "Soc/ExceptionController.h"
#include "TraceEvents.h"

namespace {

// These tests run the ELF image on the emulated target and hold the profile's output against
// figures gathered independently of it. The fixture registers a profile and a cycle counter with
// one tracer set, so both observe the same runs. One test sums the collapsed stacks of a scripted
// scenario; another parses the timeline's JSON and compares its service ticks with the target's
// own statistics. The last needs no image and checks the text the timeline writes.
constexpr int kServiceTick = soc::ExceptionController::irqException(26);

// The cycle count each run ends with, as the processor's clock gives it.
class RunEnds final : public emu::ExecutionTracer {
 public:
  // Adds rather than assigns, so the total covers all runs a test makes through the tracer set.
  void endRun(std::uint64_t cycles) override { total += cycles; }
  void onBoundary(std::uint64_t) override {}
  void onBlock(std::uint32_t, std::uint32_t, std::uint64_t, std::uint64_t) override {}
  void onExceptionEntry(int, std::uint64_t) override {}
  void onExceptionReturn(int, std::uint64_t) override {}
  std::uint64_t total = 0;
};

class ImageProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp here, and GoogleTest then leaves out the test body, so the null
    // profile_ is not touched.
    REQUIRE_IMAGE(CALC_FIRMWARE_ELF);
    const emu::ElfImage image = emu::ElfImage::load(CALC_FIRMWARE_ELF);
    symbols_ = image.symbols();
    code_.program(image.flash());
    debug_ = std::make_unique<emu::DebugInfo>(CALC_FIRMWARE_ELF);
    profile_ = std::make_unique<emu::Profile>(*debug_, symbols_, code_, kServiceTick);
    tracers_.add(profile_.get());
    tracers_.add(&ends_);
  }

  std::string collapsed() const {
    std::ostringstream out;
    profile_->writeCollapsed(out);
    return out.str();
  }

  emu::SymbolTable symbols_;
  emu::MemoryImage code_;
  // Declared before profile_, which is built from it, and so destroyed after it; symbols_ and
  // code_ come earlier for the same reason.
  std::unique_ptr<emu::DebugInfo> debug_;
  std::unique_ptr<emu::Profile> profile_;
  RunEnds ends_;
  emu::TracerSet tracers_;
};

TEST_F(ImageProfile, StacksAddUpToTheCycleModelsTotalAndKeepInlinedScreens) {
  // Decimal mode: the screens and the mode's handler are inlined into main.
  const scenario::TargetFactory factory = [this](const sim::TargetOptions& given) {
    // The options arrive const, so a copy takes the tracer and keeps the scenario's other
    // settings.
    sim::TargetOptions options = given;
    options.tracer = &tracers_;
    return emu::makeImageTarget(options, CALC_FIRMWARE_ELF);
  };
  std::ostringstream out, err;
  ASSERT_EQ(scenario::runScenarioFile(std::string(CALC_SCENARIOS) + "/decimal.scn", factory, {}, out, err), 0)
      << out.str() << err.str();

  // Guards the comparisons below: an empty run would satisfy them with zero on both sides.
  ASSERT_GT(ends_.total, 1'000'000U);
  EXPECT_EQ(profile_->totalCycles(), ends_.total);
  const std::string stacks = collapsed();
  // Each line ends in a space and its count. The search runs from the right because frame names
  // such as "[exception entry and return]" contain spaces themselves.
  std::uint64_t sum = 0;
  std::istringstream lines(stacks);
  std::string line;
  while (std::getline(lines, line)) sum += std::stoull(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(sum, ends_.total) << "the collapsed stacks hold every cycle once";

  // The leading newline ties a stack to its root at the start of a line. A trailing space demands
  // that the stack ends there; without one, deeper frames may follow.
  for (const char* stack : {"\nReset_Handler;main;runScreen;CalcScreen;caclModeDec ",
                            "\nReset_Handler;main;runScreen;HelloScreen",
                            "\nTIM1_TRG_COM_TIM11_IRQHandler;[exception entry and return] ",
                            "\nTIM1_TRG_COM_TIM11_IRQHandler;HAL_TIM_IRQHandler;",
                            "\nDMA2_Stream0_IRQHandler;[exception entry and return] "}) {
    // The newline put in front lets the first line of the output match as well.
    EXPECT_NE(("\n" + stacks).find(stack), std::string::npos) << stack << " in\n" << stacks;
  }
  // The handler's entry and exit frame: 12 + 10 cycles a tick at least.
  const auto functions = profile_->functions();
  const auto exits = std::find_if(
      functions.begin(), functions.end(),
      [](const emu::Profile::FunctionCost& f) { return f.name == emu::Profile::kExceptionFrame; });
  ASSERT_NE(exits, functions.end());
  EXPECT_GE(exits->self, exits->calls * 22);
  EXPECT_NE(profile_->topTenTable().find("TIM1_TRG_COM_TIM11_IRQHandler"), std::string::npos)
      << profile_->topTenTable();
}

TEST_F(ImageProfile, TraceEventFileIsWellFormedAndItsTicksMatchTheStatistics) {
  emu::TraceEvents timeline;
  profile_->setTimeline(&timeline);
  emu::ServiceTickFigures figures;
  {
    sim::TargetOptions options;
    options.tracer = &tracers_;
    options.statistics = true;
    timeline.beginRun("greeting");
    // The target lives only in this block, so it is destroyed before the timeline is written and
    // the totals are compared.
    emu::ImageTarget target(options, CALC_FIRMWARE_ELF);
    target.runUntil(400'000);
    ASSERT_FALSE(target.halted()) << target.haltReason();
    figures = target.serviceTick();
  }
  std::ostringstream out;
  timeline.write(out);
  const nlohmann::json trace = nlohmann::json::parse(out.str());
  ASSERT_TRUE(trace.is_object());
  ASSERT_TRUE(trace["traceEvents"].is_array());
  std::vector<std::uint64_t> ticks;
  std::vector<std::uint64_t> tickSlices;
  std::size_t screens = 0;
  for (const auto& event : trace["traceEvents"]) {
    ASSERT_TRUE(event["ph"].is_string()) << event;
    ASSERT_TRUE(event["name"].is_string()) << event;
    ASSERT_TRUE(event["pid"].is_number_integer()) << event;
    const std::string phase = event["ph"];
    // Metadata events carry no time, so the timestamp checks below start after them.
    if (phase == "M") continue;
    ASSERT_TRUE(event["ts"].is_number()) << event;
    EXPECT_GE(event["ts"].get<double>(), 0.0) << event;
    if (phase == "X") {
      ASSERT_TRUE(event["dur"].is_number()) << event;
      EXPECT_GE(event["dur"].get<double>(), 0.0) << event;
      ASSERT_TRUE(event["tid"].is_number_integer()) << event;
      // The handler's slices and the counter events further down are collected separately, each in
      // file order.
      if (event["cat"] == "exception" && event["args"]["exception"] == kServiceTick)
        tickSlices.push_back(event["args"]["cycles"]);
      if (event["cat"] == "screen") ++screens;
    } else if (phase == "C") {
      ASSERT_TRUE(event["args"]["cycles"].is_number_integer()) << event;
      ticks.push_back(event["args"]["cycles"]);
    } else {
      ASSERT_EQ(phase, "i") << event;
      ASSERT_TRUE(event["s"].is_string()) << event;
    }
  }
  EXPECT_GT(screens, 0U);
  ASSERT_EQ(ticks.size(), figures.ticks);
  // Compared before the sort below, so the two lists must agree in order as well as in values.
  EXPECT_EQ(tickSlices, ticks);
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks.front(), figures.minCycles);
  // The upper middle element for an even count: with 4 ticks it is index 2, the third smallest.
  EXPECT_EQ(ticks[ticks.size() / 2], figures.medianCycles);
  EXPECT_EQ(ticks.back(), figures.maxCycles);
  EXPECT_EQ(profile_->totalCycles(), ends_.total);
}

TEST(TraceEventText, NamesAreEscapedAsJsonStrings) {
  EXPECT_EQ(emu::TraceEvents::quoted("display \"12.34\"\n\\"), "\"display \\\"12.34\\\"\\u000a\\\\\"");
  emu::TraceEvents timeline;
  timeline.beginRun("run \"1\"");
  timeline.instant(5, "press S1");
  // Times are given a million times finer than the file's unit: the start 1'500'000 is written as
  // 1.5, and the span of 500'000 up to 2'000'000 as 0.5.
  timeline.handlerSlice(42, "IRQ 26", 1'500'000, 2'000'000, 17);
  std::ostringstream out;
  timeline.write(out);
  const nlohmann::json trace = nlohmann::json::parse(out.str());
  const auto& events = trace["traceEvents"];
  EXPECT_EQ(events[0]["args"]["name"], "run \"1\"");
  EXPECT_EQ(events.back()["ts"].get<double>(), 1.5);
  EXPECT_EQ(events.back()["dur"].get<double>(), 0.5);
}

}  // namespace
