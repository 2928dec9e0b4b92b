// The core's interrupt controller and system timer: priority grouping and
// the priority bytes it produces, enabling and disabling lines, SysTick
// reload limits.
#include <gtest/gtest.h>

#include "RegisterFile.h"

namespace f411test {
namespace {

constexpr std::uintptr_t kAircr = 0xD0C;
constexpr std::uintptr_t kNvicIpr = 0x400;
constexpr std::uintptr_t kShpr = 0xD18;  // byte of exception n at kShpr + n - 4

class CortexTest : public ChipTest {};

TEST_F(CortexTest, GroupingIsWrittenWithTheKeyAndReadBack) {
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  EXPECT_EQ(scsWord(kAircr), 0x05FA0300U);
  EXPECT_EQ(HAL_NVIC_GetPriorityGrouping(), NVIC_PRIORITYGROUP_4);
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_0);
  EXPECT_EQ(scsWord(kAircr), 0x05FA0700U);
}

// The four implemented bits are the upper half of each priority byte; the
// grouping splits them into preemption and sub-priority.
TEST_F(CortexTest, PriorityBytesFollowTheGrouping) {
  struct Case {
    uint32_t group, preempt, sub;
    uint8_t byte;
  };
  for (const Case& c : {Case{NVIC_PRIORITYGROUP_4, 0, 0, 0x00}, Case{NVIC_PRIORITYGROUP_4, 15, 0, 0xF0},
                        Case{NVIC_PRIORITYGROUP_4, 3, 1, 0x30}, Case{NVIC_PRIORITYGROUP_0, 0, 5, 0x50},
                        Case{NVIC_PRIORITYGROUP_0, 2, 0, 0x00}, Case{NVIC_PRIORITYGROUP_2, 2, 3, 0xB0}}) {
    HAL_NVIC_SetPriorityGrouping(c.group);
    HAL_NVIC_SetPriority(DMA2_Stream0_IRQn, c.preempt, c.sub);
    HAL_NVIC_SetPriority(SysTick_IRQn, c.preempt, c.sub);
    EXPECT_EQ(scsByte(kNvicIpr + 56), c.byte) << "group " << c.group << " " << c.preempt << "/" << c.sub;
    EXPECT_EQ(scsByte(kShpr + 15 - 4), c.byte) << "SysTick";
  }
}

TEST_F(CortexTest, LinesAreEnabledAndDisabledOneBitAtATime) {
  HAL_NVIC_EnableIRQ(TIM1_TRG_COM_TIM11_IRQn);
  EXPECT_EQ(scsWord(0x100), 1U << 26);  // NVIC_ISER0
  HAL_NVIC_EnableIRQ(DMA2_Stream0_IRQn);
  EXPECT_EQ(scsWord(0x104), 1U << 24);  // NVIC_ISER1
  HAL_NVIC_DisableIRQ(DMA2_Stream0_IRQn);
  EXPECT_EQ(scsWord(0x184), 1U << 24);  // NVIC_ICER1
  HAL_NVIC_EnableIRQ(SysTick_IRQn);     // a system exception has no enable bit here
  EXPECT_EQ(scsWord(0x100), 1U << 26);
}

TEST_F(CortexTest, SysTickRefusesCountsBeyondItsReloadRegister) {
  EXPECT_EQ(HAL_SYSTICK_Config(0x1000000U), 0U);  // reload 0xFFFFFF, the largest
  EXPECT_EQ(scsWord(0x014), 0x00FFFFFFU);
  EXPECT_EQ(HAL_SYSTICK_Config(0x1000001U), 1U);
  EXPECT_EQ(HAL_SYSTICK_Config(0U), 1U);
  EXPECT_EQ(scsWord(0x014), 0x00FFFFFFU);
  EXPECT_EQ(HAL_InitTick(16U), HAL_ERROR) << "priorities run 0..15";
}

}  // namespace
}  // namespace f411test
