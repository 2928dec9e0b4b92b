// How the virtual chip reports a firmware that stops or misbehaves: the
// Error_Handler loop, misused pins, missing handlers, waits that can never
// end, set-up calls with bad arguments, the crystal that never starts; and
// power-on failures of the host target itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "VirtualChipTestBoard.h"

namespace {

using board::Net;
using testing::HasSubstr;
using vchip_test::ms;
using vchip_test::TestBoard;
using vchip_test::TimeUs;

// HAL_StatusTypeDef values as the firmware stores them.
constexpr std::uint32_t kHalOk = 0;
// The firmware stores the status in testValues[2], which the tests read as value(2).
constexpr std::uint32_t kHalError = 1;
constexpr std::uint32_t kHalTimeout = 3;

// The number goes to the firmware as testProgram, so the order must match the Program enum in
// FaultFirmware.cpp. A program added to only one of them shifts the ones after it: kStartCrystal,
// for instance, must be 10 in both.
enum FaultProgram {
  kErrorHandler,
  kWriteInput,
  kReadOutput,
  kWriteClockOff,
  kInitClockOff,
  kMissingHandler,
  kDelayInHandler,
  kStorm,
  kMainReturns,
  kDelayWithoutSysTick,
  kStartCrystal,
  kBadTimerPrescaler,
  kBadPllM,
  kBadBaudRate,
  kBadAdcConversions,
  kBadRtcHours,
  kNullTimerHandle,
  kBadGpioPull,
};

// The firmware calls HAL_Delay(3), and the HAL adds one tick to guarantee the minimum wait, so
// Error_Handler is reached at 4 ms. The timer's first update comes as soon as it is started, which
// gives the toggle at 0. The update at 4 ms is still served before the main program goes on to
// stop.
TEST(Halt, ErrorHandlerStopsTheProcessorWhileTimeGoesOn) {
  TestBoard board(VCHIP_FAULT_FIRMWARE, kErrorHandler);
  board.runTo(ms(100));
  ASSERT_TRUE(board.target.halted());
  EXPECT_THAT(board.target.haltReason(), HasSubstr("stopped in Error_Handler"));
  EXPECT_THAT(board.target.haltReason(), HasSubstr("t=4.000 ms"));
  // A halted processor does not hold back virtual time.
  EXPECT_EQ(board.target.now(), ms(100));
  // The service tick toggled PA5 until the stop, and never after.
  EXPECT_EQ(board.recorder.changes(Net::GREEN1), (std::vector<TimeUs>{0, ms(1), ms(2), ms(3), ms(4)}));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The reason is a part of the expected message, not the whole of it.
struct FaultCase {
  const char* name;
  int program;
  const char* reason;
};
// GoogleTest finds this by the argument's type. Without it a case is printed as raw bytes,
// pointers included, which can differ from run to run.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, HaltsWithTheReason) {
  const FaultCase& c = GetParam();
  TestBoard board(VCHIP_FAULT_FIRMWARE, c.program);
  board.runTo(ms(50));
  ASSERT_TRUE(board.target.halted());
  EXPECT_THAT(board.target.haltReason(), HasSubstr(c.reason));
  EXPECT_FALSE(board.target.diagnostics().empty());
}

// The lambda names the tests, as in Faults/FaultTest.HaltsWithTheReason/MainReturns. In
// DelayInsideAnInterrupt the timer's handler runs at priority 0, so SysTick cannot preempt it and
// the counter the delay waits for stands still.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    testing::Values(
        FaultCase{"WriteToAnInput", kWriteInput,
                  "a write to PA5, which is set up as an input, not as an output"},
        FaultCase{"ReadOfAnOutput", kReadOutput, "a read of PA5, which is an output, not an input"},
        FaultCase{"WriteWithThePortClockOff", kWriteClockOff,
                  "port B while its clock is off (RCC_AHB1ENR.GPIOBEN)"},
        FaultCase{"SetUpWithThePortClockOff", kInitClockOff,
                  "HAL_GPIO_Init on port C while its clock is off"},
        FaultCase{"EnabledInterruptWithoutHandler", kMissingHandler,
                  "TIM1_BRK_TIM9_IRQn (IRQ 24) is enabled and pending, but the firmware defines no "
                  "TIM1_BRK_TIM9_IRQHandler"},
        FaultCase{"DelayInsideAnInterrupt", kDelayInHandler,
                  "waits on the millisecond counter inside TIM1_TRG_COM_TIM11_IRQHandler"},
        FaultCase{"HandlerThatNeverClearsItsSource", kStorm,
                  "TIM1_TRG_COM_TIM11_IRQHandler is entered again and again"},
        FaultCase{"MainReturns", kMainReturns, "main() returned"},
        FaultCase{"DelayBeforeHalInit", kDelayWithoutSysTick, "SysTick is not running"}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

struct ArgumentCase {
  const char* name;
  int program;
  const char* call;
  const char* argument;
};
void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

class BadArgumentTest : public testing::TestWithParam<ArgumentCase> {};

// A refused set-up call returns HAL_ERROR, and the firmware ends in
// Error_Handler; the reason names the call, its caller and the argument.
TEST_P(BadArgumentTest, SetUpCallIsRefusedWithTheArgumentNamed) {
  const ArgumentCase& c = GetParam();
  TestBoard board(VCHIP_FAULT_FIRMWARE, c.program);
  // The bad call comes right after HAL_Init with no delay before it, so 1 ms is enough.
  board.runTo(ms(1));
  ASSERT_TRUE(board.target.halted());
  // The firmware stores the status before it enters Error_Handler, so it can still be read after
  // the halt.
  EXPECT_EQ(board.value(2), kHalError);
  const std::string& reason = board.target.haltReason();
  EXPECT_THAT(reason, HasSubstr("stopped in Error_Handler"));
  // The text ends at +0x because the offset that follows depends on how the firmware was built.
  EXPECT_THAT(reason, HasSubstr(std::string(c.call) + " (called from badArgument(int)+0x"));
  EXPECT_THAT(reason, HasSubstr(c.argument));
}

// Each number lies one step outside its range, such as 65536 for a 16-bit prescaler or hour 24, so
// a limit that is off by one shows up.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentTest,
    testing::Values(
        ArgumentCase{"TimerPrescaler", kBadTimerPrescaler, "HAL_TIM_Base_Init",
                     "Init.Prescaler 65536 is out of range 0..65535"},
        ArgumentCase{"PllDivider", kBadPllM, "HAL_RCC_OscConfig", "PLL.PLLM 1 is out of range 2..63"},
        ArgumentCase{"BaudRate", kBadBaudRate, "HAL_UART_Init", "Init.BaudRate 0 is out of range 1..1000000"},
        ArgumentCase{"AdcSequenceLength", kBadAdcConversions, "HAL_ADC_Init",
                     "Init.NbrOfConversion 0 is out of range 1..16"},
        ArgumentCase{"ClockHours", kBadRtcHours, "HAL_RTC_SetTime", "Hours 24 is out of range 0..23"},
        ArgumentCase{"NullHandle", kNullTimerHandle, "HAL_TIM_Base_Init", "htim is null"}),
    [](const testing::TestParamInfo<ArgumentCase>& param) { return param.param.name; });

// HAL_GPIO_Init returns nothing, so the firmware has no status to act on and never calls
// Error_Handler here; the halt has to come from the call itself.
TEST(Halt, PinSetUpWithBadPullIsAFault) {
  TestBoard board(VCHIP_FAULT_FIRMWARE, kBadGpioPull);
  board.runTo(ms(1));
  ASSERT_TRUE(board.target.halted());
  EXPECT_THAT(board.target.haltReason(), HasSubstr("HAL_GPIO_Init"));
  EXPECT_THAT(board.target.haltReason(), HasSubstr("Pull 0x7 is not one of"));
}

// The firmware raises PA5 only when HAL_RCC_OscConfig returns, so the pin's one change marks how
// long the call took. Nothing may have changed at 5000 ms, because the wait ends when the elapsed
// ticks exceed 5000, first true at 5001.
TEST(Crystal, FailingCrystalTimesOutAfterTheStartUpTimeout) {
  sim::TargetOptions options;
  options.lseFault = true;
  TestBoard board(VCHIP_FAULT_FIRMWARE, kStartCrystal, options);
  board.runTo(ms(5000));
  EXPECT_TRUE(board.recorder.changes(Net::GREEN1).empty());
  board.runTo(ms(6000));
  // The library gives up once more than 5000 ticks have passed.
  EXPECT_EQ(board.recorder.changes(Net::GREEN1), std::vector<TimeUs>{ms(5001)});
  EXPECT_EQ(board.value(2), kHalTimeout);
  EXPECT_EQ(board.value(1) - board.value(0), 5001U);
  // This program only stores the status, so a timeout does not stop the processor.
  EXPECT_FALSE(board.target.halted());
}

TEST(Crystal, WorkingCrystalStartsAtOnce) {
  TestBoard board(VCHIP_FAULT_FIRMWARE, kStartCrystal);
  board.runTo(ms(1));
  // The change at 0 shows that the call took no virtual time.
  EXPECT_EQ(board.recorder.changes(Net::GREEN1), std::vector<TimeUs>{0});
  EXPECT_EQ(board.value(2), kHalOk);
}

TEST(PowerOn, MissingFirmwareImageIsReported) {
  try {
    sim::HostTarget target({}, "/nonexistent/calc_firmware.so");
    FAIL() << "powered without a firmware image";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("host firmware image not found: '/nonexistent/calc_firmware.so'"));
  }
}

TEST(PowerOn, OneBoardAtATimeThenAnother) {
  {
    TestBoard first(VCHIP_FAULT_FIRMWARE, kStartCrystal);
    // The first board is still powered, so a second one must be refused, and the first must still
    // run afterwards.
    EXPECT_THROW(sim::HostTarget({}, VCHIP_FAULT_FIRMWARE), std::runtime_error);
    first.runTo(ms(2));
  }
  // Powered afresh: the firmware's statics start over.
  sim::HostTarget second({}, VCHIP_FAULT_FIRMWARE);
  // The first board ran program 10, so reading 0 here shows that the variable was set up anew.
  EXPECT_EQ(*static_cast<int*>(second.firmwareSymbol("testProgram")), 0);
  // Program 0 stops at 4 ms, well within these 10 ms.
  second.runUntil(ms(10));
  EXPECT_TRUE(second.halted());  // program 0 ends in Error_Handler
}

}  // namespace
