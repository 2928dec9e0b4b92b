// The system control block: AIRCR and its key.
#include "ChipBench.h"

namespace soc_test {
namespace {

TEST_F(ChipBench, AircrIgnoresAWriteWithoutItsKeyAndSaysWhichKeyItWants) {
  constexpr std::uint32_t SCB_AIRCR = 0xE000ED0C;
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050000U);  // VECTKEYSTAT, PRIGROUP 0
  write(SCB_AIRCR, 3U << 8);
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050000U);
  ASSERT_FALSE(notes_.notes().empty());
  EXPECT_NE(notes_.notes().back().find("a write to SCB AIRCR without VECTKEY 0x05FA was ignored"),
            std::string::npos)
      << notes_.notes().back();
  write(SCB_AIRCR, 0x05FA0000U | (3U << 8));
  EXPECT_EQ(read(SCB_AIRCR), 0xFA050300U);
}

}  // namespace
}  // namespace soc_test
