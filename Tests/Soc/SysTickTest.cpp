// SysTick: its reload across a change of the processor clock.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, SysTickKeepsItsReloadAcrossTheClockSwitchUntilReprogrammed) {
  write(STK_LOAD, 16'000 - 1);  // 1 ms at 16 MHz
  write(STK_VAL, 0);
  write(STK_CTRL, 7);
  at(999);
  EXPECT_FALSE(pending(kSysTick));
  at(1000);
  EXPECT_TRUE(pending(kSysTick));
  EXPECT_EQ(read(STK_CTRL) & (1U << 16), 1U << 16);  // COUNTFLAG, cleared by the read
  EXPECT_EQ(read(STK_CTRL) & (1U << 16), 0U);
  clearPending(kSysTick);

  runAt100MHz();  // the same 16,000 cycles now last 160 us
  at(1000 + 159);
  EXPECT_FALSE(pending(kSysTick));
  at(1000 + 160);
  EXPECT_TRUE(pending(kSysTick));
  clearPending(kSysTick);

  write(STK_LOAD, 100'000 - 1);  // reprogrammed as after the switch: 1 ms again
  write(STK_VAL, 0);
  const std::uint64_t armed = nowUs();
  at(armed + 999);
  EXPECT_FALSE(pending(kSysTick));
  at(armed + 1000);
  EXPECT_TRUE(pending(kSysTick));
  EXPECT_LE(read(STK_VAL), 100'000U - 1);
}

}  // namespace
}  // namespace soc_test
