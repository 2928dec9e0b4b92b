// Start-up of the chip library and the clock tree: HAL_Init, the 100 MHz
// PLL clock with its flash wait states and bus dividers, the 32.768 kHz
// crystal's time-out, the millisecond counter and HAL_Delay.
#include <gtest/gtest.h>

#include "BoardSetup.h"
#include "RegisterFile.h"

namespace f411test {
namespace {

// Offsets in the system control space (PM0214 chapter 4).
constexpr std::uintptr_t kSysTickCtrl = 0x010;
constexpr std::uintptr_t kSysTickLoad = 0x014;
constexpr std::uintptr_t kAircr = 0xD0C;
constexpr std::uintptr_t kSysTickPriority = 0xD23;
constexpr std::uintptr_t kCpacr = 0xD88;

class ClockTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    resetBoard();
  }
};

TEST_F(ClockTest, HalInitTurnsOnFlashAcceleratorsAndTheMillisecondTick) {
  ASSERT_EQ(HAL_Init(), HAL_OK);

  EXPECT_EQ(FLASH->ACR, 0x00000700U);  // PRFTEN, ICEN, DCEN; no wait state yet
  EXPECT_EQ(calls().groupingSeenByMspInit, NVIC_PRIORITYGROUP_4);
  // The firmware's hook then leaves no preemption bits.
  EXPECT_EQ((scsWord(kAircr) >> 8) & 0x7U, NVIC_PRIORITYGROUP_0);
  EXPECT_EQ(scsWord(kSysTickLoad), 15999U);  // 1 ms at 16 MHz
  EXPECT_EQ(scsWord(kSysTickCtrl), 0x7U);    // processor clock, interrupt, enabled
  EXPECT_EQ(scsByte(kSysTickPriority), 0U);  // TICK_INT_PRIORITY 0

  const uint32_t before = HAL_GetTick();
  advance(3000);
  EXPECT_EQ(HAL_GetTick() - before, 3U);
}

TEST_F(ClockTest, SystemClockRunsFromThePllAt100MHz) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(systemClockConfig(), HAL_OK);

  EXPECT_EQ(PWR->CR & 0xC000U, 0xC000U);  // regulator scale 1
  // PLLQ 4, PLLSRC HSI, PLLP /2, PLLN 100, PLLM 8; reserved bit 29 kept.
  EXPECT_EQ(RCC->PLLCFGR, 0x24001908U);
  EXPECT_EQ(RCC->CR & 0x03000003U, 0x03000003U);  // HSI and PLL on and ready
  EXPECT_EQ(RCC->CFGR, 0x0000100AU);              // SWS = SW = PLL, APB1 /2, AHB and APB2 /1
  EXPECT_EQ(FLASH->ACR & 0xFU, 3U);
  EXPECT_EQ(hw().flashLatencyAtPllSwitch, 3U) << "three wait states must be in place before 100 MHz";
  EXPECT_EQ(RCC->BDCR & 0x3U, 0x3U);  // LSE on and ready

  EXPECT_EQ(SystemCoreClock, 100000000U);
  EXPECT_EQ(HAL_RCC_GetSysClockFreq(), 100000000U);
  EXPECT_EQ(HAL_RCC_GetPCLK1Freq(), 50000000U);
  EXPECT_EQ(HAL_RCC_GetPCLK2Freq(), 100000000U);
  EXPECT_EQ(scsWord(kSysTickLoad), 99999U);  // SysTick re-armed: 1 ms at 100 MHz

  SystemCoreClock = 0;
  SystemCoreClockUpdate();
  EXPECT_EQ(SystemCoreClock, 100000000U);
}

struct CrystalCase {
  const char* name;
  bool starts;
  uint32_t startupMs;
  HAL_StatusTypeDef status;
};

class CrystalStartTest : public ClockTest, public ::testing::WithParamInterface<CrystalCase> {};

// The crystal has LSE_STARTUP_TIMEOUT (5000 ms) to become ready; one that
// never does makes the clock set-up fail with HAL_TIMEOUT after that time,
// before the PLL is touched.
TEST_P(CrystalStartTest, ClockSetUpWaitsForTheCrystalUpToItsTimeOut) {
  const CrystalCase& c = GetParam();
  hw().lseStarts = c.starts;
  hw().lseStartupUs = c.startupMs * 1000U;
  ASSERT_EQ(HAL_Init(), HAL_OK);
  const uint32_t start = HAL_GetTick();

  EXPECT_EQ(systemClockConfig(), c.status);

  const uint32_t waited = HAL_GetTick() - start;
  if (c.status == HAL_OK) {
    EXPECT_GE(waited, c.startupMs);
    EXPECT_LE(waited, c.startupMs + 1U);
    EXPECT_EQ(SystemCoreClock, 100000000U);
  } else {
    EXPECT_GE(waited, 5000U);
    EXPECT_LE(waited, 5002U);
    EXPECT_EQ(RCC->CR & (1U << 24), 0U) << "the PLL stays off";
    EXPECT_EQ(SystemCoreClock, 16000000U);
  }
}

INSTANTIATE_TEST_SUITE_P(Crystal, CrystalStartTest,
                         ::testing::Values(CrystalCase{"ReadyAtOnce", true, 0, HAL_OK},
                                           CrystalCase{"ReadyJustInTime", true, 4999, HAL_OK},
                                           CrystalCase{"NeverReady", false, 0, HAL_TIMEOUT}),
                         [](const ::testing::TestParamInfo<CrystalCase>& param) { return param.param.name; });

TEST_F(ClockTest, PllThatNeverLocksTimesOutAndTheClockStaysOnHsi) {
  hw().pllLocks = false;
  ASSERT_EQ(HAL_Init(), HAL_OK);
  const uint32_t start = HAL_GetTick();

  EXPECT_EQ(systemClockConfig(), HAL_TIMEOUT);

  EXPECT_LE(HAL_GetTick() - start, 4U);
  EXPECT_EQ(RCC->CFGR & 0xFU, 0U);
  EXPECT_EQ(SystemCoreClock, 16000000U);
}

// Settings the chip cannot run with are refused before any register
// changes (RM0383 6.3.2: VCO input 1..2 MHz, VCO 100..432 MHz, SYSCLK at
// most 100 MHz).
TEST_F(ClockTest, OscConfigRefusesPllSettingsOutsideTheChipsLimits) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  struct Pll {
    uint32_t m, n, p, q;
  };
  for (const Pll& pll :
       {Pll{8, 49, RCC_PLLP_DIV2, 4}, Pll{8, 120, RCC_PLLP_DIV2, 4}, Pll{4, 100, RCC_PLLP_DIV2, 4},
        Pll{8, 100, 3, 4}, Pll{8, 100, RCC_PLLP_DIV2, 1}, Pll{1, 100, RCC_PLLP_DIV2, 4}}) {
    RCC_OscInitTypeDef osc = {};
    osc.OscillatorType = RCC_OSCILLATORTYPE_NONE;
    osc.PLL = {RCC_PLL_ON, RCC_PLLSOURCE_HSI, pll.m, pll.n, pll.p, pll.q};
    EXPECT_EQ(HAL_RCC_OscConfig(&osc), HAL_ERROR) << "M " << pll.m << " N " << pll.n << " P " << pll.p;
    EXPECT_EQ(RCC->PLLCFGR, 0x24003010U);
    EXPECT_EQ(RCC->CR & (1U << 24), 0U);
  }
}

TEST_F(ClockTest, RunningPllCannotBeReconfigured) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(systemClockConfig(), HAL_OK);
  RCC_OscInitTypeDef osc = {};
  osc.PLL = {RCC_PLL_ON, RCC_PLLSOURCE_HSI, 8, 96, RCC_PLLP_DIV2, 4};

  EXPECT_EQ(HAL_RCC_OscConfig(&osc), HAL_ERROR);
  EXPECT_EQ(RCC->PLLCFGR, 0x24001908U);
  osc.PLL.PLLN = 100;  // the settings it runs with are accepted
  EXPECT_EQ(HAL_RCC_OscConfig(&osc), HAL_OK);
}

// HAL_Delay(5) returns after 5 to 6 ms, whatever the phase of the
// millisecond at its call; the core sleeps (WFI) in between.
TEST_F(ClockTest, DelayLastsAtLeastItsTimeAndAtMostOneTickMore) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  for (uint32_t phaseUs : {0U, 1U, 500U, 999U}) {
    advance(1000U - static_cast<uint32_t>(hw().nowUs % 1000U));  // align to a tick
    advance(phaseUs);
    const uint64_t start = hw().nowUs;
    HAL_Delay(5);
    const uint64_t elapsed = hw().nowUs - start;
    EXPECT_GE(elapsed, 5000U) << "phase " << phaseUs;
    EXPECT_LE(elapsed, 6000U) << "phase " << phaseUs;
  }
}

TEST_F(ClockTest, SystemInitGrantsFullAccessToTheFpu) {
  SystemInit();
  EXPECT_EQ(scsWord(kCpacr), 0x00F00000U);  // CP10, CP11 full access
  EXPECT_EQ(SystemCoreClock, 16000000U);
  EXPECT_EQ(RCC->CFGR, 0U) << "the clocks are left as the reset made them";
}

}  // namespace
}  // namespace f411test
