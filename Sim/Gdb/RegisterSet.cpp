/*
 * Ties the debugger's register numbers to the core's registers and builds the XML that tells GDB
 * about registers and memory. The description, coreRegister and registerSize all rest on the
 * Register enum and must change together, because a full register transfer is a bare run of values
 * placed by number and size alone. Both documents are built at their first request and kept for
 * the rest of the program.
 */
#include "RegisterSet.h"

#include <cinttypes>
#include <cstdio>

#include "f411_memory.h"

namespace gdb {
namespace {

// An empty group leaves the attribute out.
std::string registerXml(const std::string& name, int number, int bits, const std::string& type,
                        const std::string& group = {}) {
  return "<reg name=\"" + name + "\" bitsize=\"" + std::to_string(bits) + "\" regnum=\"" +
         std::to_string(number) + "\" type=\"" + type + "\"" +
         (group.empty() ? "" : " group=\"" + group + "\"") + "/>\n";
}

std::string buildTargetDescription() {
  // GDB recognises the feature names and the register names inside them, so both must keep its
  // spelling.
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target version=\"1.0\">\n"
      "<architecture>arm</architecture>\n<feature name=\"org.gnu.gdb.arm.m-profile\">\n";
  for (int r = 0; r <= 12; ++r) xml += registerXml("r" + std::to_string(r), r, 32, "uint32", "general");
  xml += registerXml("sp", kSp, 32, "data_ptr", "general");
  xml += registerXml("lr", kLr, 32, "int", "general");
  xml += registerXml("pc", kPc, 32, "code_ptr", "general");
  xml += registerXml("xpsr", kXpsr, 32, "int", "general");
  xml += "</feature>\n<feature name=\"org.gnu.gdb.arm.m-system\">\n";
  xml += registerXml("msp", kMsp, 32, "data_ptr", "system");
  xml += registerXml("psp", kPsp, 32, "data_ptr", "system");
  xml += registerXml("primask", kPrimask, 32, "int", "system");
  xml += registerXml("basepri", kBasepri, 32, "int", "system");
  xml += registerXml("faultmask", kFaultmask, 32, "int", "system");
  xml += registerXml("control", kControl, 32, "int", "system");
  xml += "</feature>\n<feature name=\"org.gnu.gdb.arm.vfp\">\n";
  // d0 has number 23 and d15 number 38, which puts fpscr at 39.
  for (int d = 0; d < 16; ++d)
    xml += registerXml("d" + std::to_string(d), kD0 + d, 64, "ieee_double", "float");
  xml += registerXml("fpscr", kFpscr, 32, "int", "float");
  xml += "</feature>\n</target>\n";
  return xml;
}

// RM0383 2.3 (memory map) and 3.3 (flash sectors: four of 16 KiB, one of
// 64 KiB, three of 128 KiB). The register regions are "ram" to GDB: it
// reads and writes them as they are, with no caching.
// Addresses with all eight digits, sizes without leading zeros.
std::string hex(std::uint32_t value, bool address = false) {
  char text[16];
  // 0x200 becomes "0x00000200" as an address and "0x200" as a size.
  std::snprintf(text, sizeof text, address ? "0x%08" PRIx32 : "0x%" PRIx32, value);
  return text;
}

std::string memoryXml(const char* type, std::uint32_t start, std::uint32_t length,
                      std::uint32_t blockSize = 0) {
  std::string xml = "<memory type=\"" + std::string(type) + "\" start=\"" + hex(start, true) +
                    "\" length=\"" + hex(length) + "\"";
  // Block size 0 means the region has none and closes the element at once. Flash needs one, since
  // GDB rounds its erases to whole blocks.
  if (blockSize == 0) return xml + "/>\n";
  return xml + "><property name=\"blocksize\">" + hex(blockSize) + "</property></memory>\n";
}

// The chip's memories (f411_memory.h); the flash in its sectors of 16, 64
// and 128 KiB (RM0383 3.3), which GDB erases one block at a time.
std::string buildMemoryMap() {
  using namespace MEMORY_MAP;
  constexpr std::uint32_t kKiB = 1024U;
  // The flash is given as three regions because a region has a single block size: four sectors
  // from offset 0, one from 64 KiB, and the remainder from 128 KiB. The unsigned subtraction needs
  // FLASH_LENGTH to be at least 128 KiB; 512 KiB would leave 384 KiB, three sectors.
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
         "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
         "<memory-map>\n" +
         memoryXml("rom", FLASH_ALIAS_ORIGIN, FLASH_LENGTH) +
         memoryXml("flash", FLASH_ORIGIN, 64 * kKiB, 16 * kKiB) +
         memoryXml("flash", FLASH_ORIGIN + 64 * kKiB, 64 * kKiB, 64 * kKiB) +
         memoryXml("flash", FLASH_ORIGIN + 128 * kKiB, FLASH_LENGTH - 128 * kKiB, 128 * kKiB) +
         memoryXml("ram", SRAM_ORIGIN, SRAM_LENGTH) + memoryXml("ram", PERIPH_ORIGIN, PERIPH_LENGTH) +
         memoryXml("ram", PPB_ORIGIN, PPB_LENGTH) + "</memory-map>\n";
}

}  // namespace

// Must give a register for each number below kRegisterCount: the session dereferences the result
// for those without a check.
std::optional<CoreRegister> coreRegister(int number) {
  using Kind = CoreRegister::Kind;
  if (number >= kR0 && number <= 12) return CoreRegister{Kind::General, number};
  // Number 25 is d2, as kD0 is 23.
  if (number >= kD0 && number < kFpscr) return CoreRegister{Kind::Double, number - kD0};
  switch (number) {
    case kSp:
      return CoreRegister{Kind::Sp};
    case kLr:
      return CoreRegister{Kind::Lr};
    case kPc:
      return CoreRegister{Kind::Pc};
    case kXpsr:
      return CoreRegister{Kind::Xpsr};
    case kMsp:
      return CoreRegister{Kind::Msp};
    case kPsp:
      return CoreRegister{Kind::Psp};
    case kPrimask:
      return CoreRegister{Kind::Primask};
    case kBasepri:
      return CoreRegister{Kind::Basepri};
    case kFaultmask:
      return CoreRegister{Kind::Faultmask};
    case kControl:
      return CoreRegister{Kind::Control};
    case kFpscr:
      return CoreRegister{Kind::Fpscr};
    default:
      return std::nullopt;
  }
}

// The 0 doubles as the session's test for a number that does not exist. Elsewhere the size fixes
// how many hex digits a value takes: 8, or 16 for a double.
std::size_t registerSize(int number) {
  if (number < 0 || number >= kRegisterCount) return 0;
  return number >= kD0 && number < kFpscr ? 8 : 4;
}

const std::string& targetDescription() {
  // A local static is built once, on the first call, and the reference handed out stays valid
  // afterwards.
  static const std::string xml = buildTargetDescription();
  return xml;
}

const std::string& memoryMap() {
  static const std::string xml = buildMemoryMap();
  return xml;
}

}  // namespace gdb
