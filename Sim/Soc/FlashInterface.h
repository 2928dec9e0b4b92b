// The flash interface (RM0383 3.8): wait states, prefetch and caches. The
// flash itself cannot be programmed in the emulator.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Peripheral.h"
#include "f411_flash.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class FlashInterface : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  explicit FlashInterface(std::function<void()> latencyChanged);

  std::uint32_t latency() const { return (acr_ & FLASH_ACR::LATENCY_Msk) >> FLASH_ACR::LATENCY_Pos; }
  std::uint32_t accessControl() const { return acr_; }  // ACR as written
  // Wait states the flash needs at an HCLK with a 2.7-3.6 V supply
  // (RM0383 table 6).
  static std::uint32_t latencyNeeded(std::uint32_t hclk);
  // Calls `listener` with ACR after every write of it (wait states,
  // prefetch, caches and their resets).
  void onAccessControlWritten(std::function<void(std::uint32_t acr)> listener) {
    accessListeners_.push_back(std::move(listener));
  }

 private:
  std::function<void()> latencyChanged_;
  std::vector<std::function<void(std::uint32_t)>> accessListeners_;
  std::uint32_t acr_ = 0;
};

}  // namespace soc
