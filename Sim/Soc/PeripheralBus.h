// The processor's view of the register blocks: the peripheral region
// (APB1, APB2, AHB1) and the private peripheral bus, each access dispatched
// to the block's model. Accesses that no model serves become an
// AccessError with the block's name; the bus counts the accesses a loop
// could not repeat without effect (writes, volatile reads).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "MemoryMap.h"
#include "Peripheral.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class PeripheralBus {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  PeripheralBus();

  void attach(Peripheral& peripheral);
  void attachSystemControl(Peripheral& scs) { scs_ = &scs; }

  // Throw AccessError; `address` anywhere in the two regions.
  std::uint32_t read(std::uint32_t address, unsigned size);
  void write(std::uint32_t address, unsigned size, std::uint32_t value);

  // "GPIOA MODER", "TIM2 +0x24", "unassigned peripheral address".
  std::string describe(std::uint32_t address) const;

  // Writes and volatile reads so far.
  std::uint64_t effects() const { return effects_; }

 private:
  Peripheral* find(std::uint32_t address) const;

  std::array<Peripheral*, kPeripherals.size / kPeripheralBlockSize> blocks_{};
  Peripheral* scs_ = nullptr;
  std::uint64_t effects_ = 0;
};

}  // namespace soc
