// The C library's heap (_sbrk): from _end upwards, never into the stack's
// reserved top of RAM. The test program is linked with _estack and
// _Min_Stack_Size defined as on the chip (0x400), its own _end below them;
// the heap's memory is only counted, never touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
extern uint8_t _end;
extern uint8_t _estack;
extern uint8_t _Min_Stack_Size;
extern uint8_t* __sbrk_heap_end;
void* _sbrk(ptrdiff_t incr);
}

namespace {

void* const kFailed = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

class SysmemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    __sbrk_heap_end = nullptr;
    errno = 0;
  }
  static uintptr_t start() { return reinterpret_cast<uintptr_t>(&_end); }
  static uintptr_t limit() {
    return reinterpret_cast<uintptr_t>(&_estack) - reinterpret_cast<uintptr_t>(&_Min_Stack_Size);
  }
  static uintptr_t address(void* p) { return reinterpret_cast<uintptr_t>(p); }
};

TEST_F(SysmemTest, HeapGrowsFromTheEndOfBss) {
  ASSERT_EQ(reinterpret_cast<uintptr_t>(&_Min_Stack_Size), 0x400U);
  ASSERT_LT(start(), limit());

  EXPECT_EQ(address(_sbrk(0)), start());
  EXPECT_EQ(address(_sbrk(100)), start());
  EXPECT_EQ(address(_sbrk(28)), start() + 100U);
  EXPECT_EQ(address(_sbrk(0)), start() + 128U);
  EXPECT_EQ(address(_sbrk(-28)), start() + 128U);
  EXPECT_EQ(address(_sbrk(0)), start() + 100U);
  EXPECT_EQ(errno, 0);
}

// The last byte below the reserved stack can be had; one more cannot, and a
// refused request leaves the heap as it was.
TEST_F(SysmemTest, HeapStopsWhereTheReservedStackBegins) {
  const ptrdiff_t room = static_cast<ptrdiff_t>(limit() - start());
  EXPECT_EQ(address(_sbrk(room - 1)), start());

  EXPECT_EQ(_sbrk(2), kFailed);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(address(_sbrk(0)), limit() - 1U);

  errno = 0;
  EXPECT_EQ(address(_sbrk(1)), limit() - 1U);
  EXPECT_EQ(_sbrk(1), kFailed);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(address(_sbrk(0)), limit());
}

TEST_F(SysmemTest, RequestsThatWouldWrapOrGiveBackTooMuchFail) {
  EXPECT_EQ(_sbrk(PTRDIFF_MAX), kFailed);
  EXPECT_EQ(_sbrk(PTRDIFF_MIN), kFailed);
  EXPECT_EQ(address(_sbrk(16)), start());
  EXPECT_EQ(_sbrk(-17), kFailed);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(address(_sbrk(-16)), start() + 16U);
  EXPECT_EQ(address(_sbrk(0)), start());
}

}  // namespace
