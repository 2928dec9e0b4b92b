// The flash image as the chip would boot it: the vector table at the start
// of flash (stack top, core handlers, device interrupts, zeros at reserved
// positions), every section inside flash or RAM, the start-up symbols of the
// linker script, and the binary file that a programmer writes.
#include <gtest/gtest.h>

#include <elf.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>

#include "ElfFile.h"

namespace f411test {

using elf::ElfFile;
namespace {

// Checks a firmware ELF against the memory map of the chip, and checks the files built beside it.
// The suite fixture opens the ELF once and shares it between the tests, which skip themselves when
// it can't be opened. Addresses come from the symbol table and contents from the flash bytes, so
// the tests compare two independent views of one image: what the linker named and what the chip
// will fetch. Two tables of handler names, indexed by exception and by interrupt number, drive the
// vector checks.
constexpr uint64_t kFlashStart = 0x08000000U;
// Exclusive end, 0x08080000: a range that ends exactly here still fits, which is why the checks
// compare ends with <=.
constexpr uint64_t kFlashEnd = kFlashStart + 512ULL * 1024ULL;
constexpr uint64_t kRamStart = 0x20000000U;
// Exclusive end, 0x20020000. It is also the expected initial stack pointer, although no RAM byte
// exists at that address.
constexpr uint64_t kRamEnd = kRamStart + 128ULL * 1024ULL;
// 16 core words (the stack pointer and exceptions 1 to 15) plus 86 device interrupts, 408 bytes in
// all. It must stay equal to the summed sizes of the two name tables, since the tests index the
// words by both.
constexpr size_t kVectorWords = 102;

// Core exception entries 1..15; null at reserved positions.
constexpr std::array<const char*, 16> kCoreVectors = {nullptr,  // the initial stack pointer
                                                      "Reset_Handler",
                                                      "NMI_Handler",
                                                      "HardFault_Handler",
                                                      "MemManage_Handler",
                                                      "BusFault_Handler",
                                                      "UsageFault_Handler",
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      "SVC_Handler",
                                                      "DebugMon_Handler",
                                                      nullptr,
                                                      "PendSV_Handler",
                                                      "SysTick_Handler"};

// Device interrupts 0..85 (RM0383 table 37); null at reserved positions.
constexpr std::array<const char*, 86> kDeviceVectors = {"WWDG_IRQHandler",
                                                        "PVD_IRQHandler",
                                                        "TAMP_STAMP_IRQHandler",
                                                        "RTC_WKUP_IRQHandler",
                                                        "FLASH_IRQHandler",
                                                        "RCC_IRQHandler",
                                                        "EXTI0_IRQHandler",
                                                        "EXTI1_IRQHandler",
                                                        "EXTI2_IRQHandler",
                                                        "EXTI3_IRQHandler",
                                                        "EXTI4_IRQHandler",
                                                        "DMA1_Stream0_IRQHandler",
                                                        "DMA1_Stream1_IRQHandler",
                                                        "DMA1_Stream2_IRQHandler",
                                                        "DMA1_Stream3_IRQHandler",
                                                        "DMA1_Stream4_IRQHandler",
                                                        "DMA1_Stream5_IRQHandler",
                                                        "DMA1_Stream6_IRQHandler",
                                                        "ADC_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "EXTI9_5_IRQHandler",
                                                        "TIM1_BRK_TIM9_IRQHandler",
                                                        "TIM1_UP_TIM10_IRQHandler",
                                                        "TIM1_TRG_COM_TIM11_IRQHandler",
                                                        "TIM1_CC_IRQHandler",
                                                        "TIM2_IRQHandler",
                                                        "TIM3_IRQHandler",
                                                        "TIM4_IRQHandler",
                                                        "I2C1_EV_IRQHandler",
                                                        "I2C1_ER_IRQHandler",
                                                        "I2C2_EV_IRQHandler",
                                                        "I2C2_ER_IRQHandler",
                                                        "SPI1_IRQHandler",
                                                        "SPI2_IRQHandler",
                                                        "USART1_IRQHandler",
                                                        "USART2_IRQHandler",
                                                        nullptr,
                                                        "EXTI15_10_IRQHandler",
                                                        "RTC_Alarm_IRQHandler",
                                                        "OTG_FS_WKUP_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "DMA1_Stream7_IRQHandler",
                                                        nullptr,
                                                        "SDIO_IRQHandler",
                                                        "TIM5_IRQHandler",
                                                        "SPI3_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "DMA2_Stream0_IRQHandler",
                                                        "DMA2_Stream1_IRQHandler",
                                                        "DMA2_Stream2_IRQHandler",
                                                        "DMA2_Stream3_IRQHandler",
                                                        "DMA2_Stream4_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "OTG_FS_IRQHandler",
                                                        "DMA2_Stream5_IRQHandler",
                                                        "DMA2_Stream6_IRQHandler",
                                                        "DMA2_Stream7_IRQHandler",
                                                        "USART6_IRQHandler",
                                                        "I2C3_EV_IRQHandler",
                                                        "I2C3_ER_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "FPU_IRQHandler",
                                                        nullptr,
                                                        nullptr,
                                                        "SPI4_IRQHandler",
                                                        "SPI5_IRQHandler"};

// The interrupts the firmware serves; every other one goes to
// Default_Handler.
bool servedByFirmware(size_t irq) {
  // Positions in kDeviceVectors: 24 to 26 are the three TIM1 vectors shared with TIM9, TIM10 and
  // TIM11, and 56 is DMA2_Stream0. When the firmware gains or drops a handler, this list has to
  // follow, or the device interrupt test fails for that number.
  return irq == 24 || irq == 25 || irq == 26 || irq == 56;
}

class ImageTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the ELF is parsed a single time. The probe
  // stream only finds out whether the file opens; if not, image_ stays null and SetUp turns that
  // into a skip.
  static void SetUpTestSuite() {
    std::ifstream probe(CALC_FIRMWARE_ELF);
    if (probe) image_ = std::make_unique<ElfFile>(CALC_FIRMWARE_ELF);
  }
  static void TearDownTestSuite() { image_.reset(); }

  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use image() without a
    // null check of their own.
    if (!image_) {
      GTEST_SKIP() << "no flash image at " << CALC_FIRMWARE_ELF
                   << ": build it first (cmake --preset f411 && cmake --build --preset f411)";
    }
  }

  // Needs a loaded image: it dereferences image_ unchecked and relies on SetUp having skipped the
  // test otherwise.
  static const ElfFile& image() { return *image_; }

  // Looks a symbol up by name. A missing one records a failure without ending the test and yields
  // 0, so one run can report several missing names; the comparison that used the 0 may then fail
  // as well.
  static uint64_t address(const char* name) {
    const auto s = image_->symbol(name);
    if (!s) ADD_FAILURE() << name << " is not defined in the image";
    return s ? s->value : 0U;
  }

  // Rebuilds the table's words from the raw flash bytes, least significant byte first as the chip
  // reads them: 00 00 02 20 becomes 0x20020000. The result doesn't depend on the byte order of the
  // host.
  static std::array<uint32_t, kVectorWords> vectors() {
    const std::vector<uint8_t> bytes = image_->read(kFlashStart, kVectorWords * 4U);
    std::array<uint32_t, kVectorWords> words{};
    for (size_t i = 0; i < kVectorWords; ++i) {
      // Each byte is widened to uint32_t before the shift; left as a promoted int, a byte of 0x80
      // or more shifted by 24 would run into the sign bit.
      words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                 static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    }
    return words;
  }

  static inline std::unique_ptr<ElfFile> image_;
};

TEST_F(ImageTest, VectorTableStartsFlashWithStackTopAndCoreHandlers) {
  const auto table = image().symbol("g_pfnVectors");
  // Fatal, because the next lines dereference the result.
  ASSERT_TRUE(table);
  EXPECT_EQ(table->value, kFlashStart);
  EXPECT_EQ(table->size, kVectorWords * 4U);

  const auto words = vectors();
  // The stack pointer is lowered before each push, so the first word pushed lands at 0x2001FFFC,
  // the last word of RAM.
  EXPECT_EQ(words[0], kRamEnd) << "initial stack pointer: the end of RAM";
  EXPECT_EQ(words[0], address("_estack"));
  // OR-ing in bit 0 gives the same value whether or not the symbol already carries the Thumb bit.
  EXPECT_EQ(image().entry(), address("Reset_Handler") | 1U);

  const uint64_t defaultHandler = address("Default_Handler");
  // Starts at 1: word 0 is the stack pointer, checked above, and not a handler.
  for (size_t i = 1; i < kCoreVectors.size(); ++i) {
    SCOPED_TRACE("exception " + std::to_string(i));
    if (kCoreVectors[i] == nullptr) {
      EXPECT_EQ(words[i], 0U);
      continue;
    }
    // Thumb code: bit 0 set in every handler address.
    EXPECT_EQ(words[i], address(kCoreVectors[i]) | 1U) << kCoreVectors[i];
    // The check above would also pass for a name that is merely an alias of Default_Handler, since
    // both sides would hold the same address. This one tells a real handler from such an alias.
    EXPECT_NE(address(kCoreVectors[i]), defaultHandler) << kCoreVectors[i] << " is the firmware's own";
  }
}

TEST_F(ImageTest, DeviceInterruptsGoToTheFirmwaresFourHandlersOrDefaultHandler) {
  const auto words = vectors();
  const uint64_t defaultHandler = address("Default_Handler");
  for (size_t irq = 0; irq < kDeviceVectors.size(); ++irq) {
    SCOPED_TRACE("IRQ " + std::to_string(irq));
    // Device vectors follow the 16 core words: IRQ 56 is word 72, at byte offset 0x120 of the
    // table.
    const uint32_t entry = words[16 + irq];
    const char* name = kDeviceVectors[irq];
    if (name == nullptr) {
      EXPECT_EQ(entry, 0U) << "reserved";
    } else if (servedByFirmware(irq)) {
      EXPECT_EQ(entry, address(name) | 1U) << name;
      // Catches a handler that the firmware should define but whose name still resolves to the
      // default one.
      EXPECT_NE(address(name), defaultHandler) << name;
    } else {
      // Fails too when the firmware starts serving an interrupt that servedByFirmware doesn't
      // list.
      EXPECT_EQ(entry, defaultHandler | 1U) << name;
      // The weak alias stays in the image under its own name.
      EXPECT_EQ(address(name), defaultHandler) << name;
    }
  }
}

TEST_F(ImageTest, EverySectionLiesInFlashOrRam) {
  for (const ElfFile::Section& s : image().sections()) {
    // Sections without SHF_ALLOC, such as debug information, take no memory on the chip, so their
    // addresses mean nothing here. Empty sections occupy no bytes either.
    if ((s.flags & SHF_ALLOC) == 0U || s.size == 0U) continue;
    SCOPED_TRACE(s.name);
    // Start and end are tested against the same region, so a section that begins in flash and runs
    // past its end fails.
    const bool inFlash = s.address >= kFlashStart && s.address + s.size <= kFlashEnd;
    const bool inRam = s.address >= kRamStart && s.address + s.size <= kRamEnd;
    EXPECT_TRUE(inFlash || inRam) << std::hex << s.address << " + " << s.size;
  }
  // Whatever the programmer writes (code, constants, initial values of
  // .data) is loaded into flash.
  for (const ElfFile::Segment& seg : image().segments()) {
    // A segment with no file bytes, such as one holding only .bss, gives the programmer nothing to
    // write.
    if (seg.type != PT_LOAD || seg.fileSize == 0U) continue;
    // The physical address is the load address. For .data it lies in flash while the virtual
    // address lies in RAM, so checking the virtual one would reject a correct image.
    EXPECT_GE(seg.physicalAddress, kFlashStart);
    // Measured with the file size: zero-filled memory at the end of a segment takes no flash.
    EXPECT_LE(seg.physicalAddress + seg.fileSize, kFlashEnd);
  }
}

TEST_F(ImageTest, StartUpSymbolsFrameDataBssHeapAndStack) {
  const auto data = image().section(".data");
  const auto bss = image().section(".bss");
  // Both sections are dereferenced below, so a missing one ends the test here.
  ASSERT_TRUE(data && bss);
  EXPECT_EQ(address("_sdata"), data->address);
  EXPECT_EQ(address("_edata"), data->address + data->size);
  EXPECT_EQ(address("_sbss"), bss->address);
  EXPECT_EQ(address("_ebss"), bss->address + bss->size);
  // Start-up code that copies and clears whole words needs aligned bounds; with an unaligned end,
  // its last store would reach past the section.
  EXPECT_EQ(address("_sdata") % 4U, 0U);
  EXPECT_EQ(address("_ebss") % 4U, 0U);

  // .data's initial values sit in flash at _sidata, its load address.
  bool found = false;
  for (const ElfFile::Segment& seg : image().segments()) {
    // Matches only a segment that begins exactly at .data, because only then is the segment's
    // physical address the load address of .data itself.
    if (seg.type == PT_LOAD && seg.virtualAddress == data->address) {
      EXPECT_EQ(address("_sidata"), seg.physicalAddress);
      found = true;
    }
  }
  // An empty .data may have no segment of its own, so finding none is accepted only in that case.
  EXPECT_TRUE(found || data->size == 0U);
  EXPECT_GE(address("_sidata"), kFlashStart);
  EXPECT_LE(address("_sidata") + data->size, kFlashEnd);

  // The linker script defines these as plain numbers, so the symbol's value is the size itself and
  // not a place in memory.
  EXPECT_EQ(address("_Min_Heap_Size"), 0x200U);
  EXPECT_EQ(address("_Min_Stack_Size"), 0x400U);
  EXPECT_GE(address("_end"), address("_ebss"));
  // With _estack at 0x20020000, _end may be at most 0x2001FA00, which leaves 512 bytes of heap and
  // 1024 of stack.
  EXPECT_LE(address("_end") + 0x200U + 0x400U, address("_estack")) << "room for the least heap and stack";
}

TEST_F(ImageTest, BinaryFileIsTheFlashContentsFromTheVectorTableOn) {
  const std::string elf = CALC_FIRMWARE_ELF;
  // Drops the last four characters, so the configured path must end in an extension of that
  // length: "calc.elf" gives "calc". The sibling files are expected in the same directory under
  // the same base name.
  const std::string base = elf.substr(0, elf.size() - 4);
  std::ifstream bin(base + ".bin", std::ios::binary);
  ASSERT_TRUE(bin) << base << ".bin";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  // Compares the first 408 bytes, which shows that offset 0 of the file corresponds to the start
  // of flash.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kVectorWords * 4),
            image().read(kFlashStart, kVectorWords * 4));

  const auto data = image().section(".data");
  ASSERT_TRUE(data);
  // The file runs from the start of flash to the last initial value of .data. With _sidata at
  // 0x08004000 and 0x10 bytes of data it would be 0x4010 bytes long. Anything placed in flash
  // after .data would make it longer and fail here.
  EXPECT_EQ(bytes.size(), address("_sidata") + data->size - kFlashStart)
      << "flash image ends with .data's values";
  // For the .hex and .map files only their presence is tested, by opening them; their contents are
  // not read.
  EXPECT_TRUE(std::ifstream(base + ".hex")) << base << ".hex";
  EXPECT_TRUE(std::ifstream(base + ".map")) << base << ".map";
}

}  // namespace
}  // namespace f411test
