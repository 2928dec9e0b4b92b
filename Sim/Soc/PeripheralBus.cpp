/*
 * Routes an address to its register block and counts the accesses that may have an effect. A table
 * with one slot per 1 KiB serves the peripheral region and a single pointer serves the system
 * control space; find() joins the two for reads, writes and descriptions. Blocks are attached by
 * pointer and must outlive the bus.
 */
#include "PeripheralBus.h"

#include <cstdio>

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

std::string offsetText(const char* block, std::uint32_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "%s +0x%x", block, offset);
  return text;
}

}  // namespace

PeripheralBus::PeripheralBus() = default;

void PeripheralBus::attach(Peripheral& peripheral) {
  // A block of 0x800 bytes fills two slots with the same pointer. Attaching another block over a
  // slot replaces the earlier one.
  for (std::uint32_t address = peripheral.base(); address < peripheral.base() + peripheral.size();
       address += kPeripheralBlockSize) {
    // An address 0x20000 past the region's base falls in slot 128.
    blocks_[(address - kPeripherals.base) / kPeripheralBlockSize] = &peripheral;
  }
}

Peripheral* PeripheralBus::find(std::uint32_t address) const {
  if (kPeripherals.contains(address)) return blocks_[(address - kPeripherals.base) / kPeripheralBlockSize];
  if (kSystemControlSpace.contains(address)) return scs_;
  return nullptr;
}

std::uint32_t PeripheralBus::read(std::uint32_t address, unsigned size) {
  Peripheral* peripheral = find(address);
  if (peripheral == nullptr) throw AccessError("unmodelled register");
  // Starts as true, so a throw before the block has set it counts as an effect.
  bool volatileRead = true;
  try {
    const std::uint32_t value = peripheral->read(address - peripheral->base(), size, volatileRead);
    if (volatileRead) ++effects_;
    return value;
  } catch (const AccessError&) {
    if (volatileRead) ++effects_;
    throw;
  }
}

void PeripheralBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  Peripheral* peripheral = find(address);
  if (peripheral == nullptr) throw AccessError("unmodelled register");
  // Counted before the write, so a write that throws counts too.
  ++effects_;
  peripheral->write(address - peripheral->base(), size, value);
}

std::string PeripheralBus::describe(std::uint32_t address) const {
  if (Peripheral* peripheral = find(address)) {
    return peripheral->name() + " " + peripheral->registerName(address - peripheral->base());
  }
  if (kPeripherals.contains(address)) {
    // Rounds down to the 1 KiB block: 0x40000024 gives block 0x40000000 and offset 0x24.
    const std::uint32_t block = address & ~(kPeripheralBlockSize - 1);
    for (const CHIP_BLOCK& known : CHIP_BLOCKS) {
      if (known.base == block) return offsetText(known.name, address - block);
    }
    return "no peripheral";
  }
  // Reached only while no system control block is attached, because find() returns it otherwise.
  if (kSystemControlSpace.contains(address)) return offsetText("SCS", address - kSystemControlSpace.base);
  if (address >= 0xE0001000U && address < 0xE0002000U) return offsetText("DWT", address - 0xE0001000U);
  if (address < 0xE0001000U) return offsetText("ITM", address - 0xE0000000U);
  if (address >= 0xE0002000U && address < 0xE0003000U) return offsetText("FPB", address - 0xE0002000U);
  return "private peripheral bus";
}

void PeripheralBus::archive(state::Archive& archive) {
  archive(effects_);
}

}  // namespace soc
