// The DMA controllers (RM0383 chapter 9): streams set up by the library,
// fed by the peripherals' requests (here the ADC), writing into the
// firmware's memory and raising their flags and interrupts.
#pragma once

#include <array>
#include <cstdint>

#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class Dma {
 public:
  explicit Dma(Chip& chip);

  // ---- library calls ----
  HAL_StatusTypeDef init(DMA_HandleTypeDef* hdma);
  // Starts a peripheral-to-memory (or other) transfer with host addresses.
  HAL_StatusTypeDef start(DMA_HandleTypeDef* hdma, volatile void* peripheral, void* memory,
                          std::uint32_t length);
  // The library's form, with 32-bit bus addresses.
  HAL_StatusTypeDef startIt(DMA_HandleTypeDef* hdma, std::uint32_t source, std::uint32_t destination,
                            std::uint32_t length);
  HAL_StatusTypeDef abort(DMA_HandleTypeDef* hdma);
  void irqHandler(DMA_HandleTypeDef* hdma);

  // ---- hardware ----
  // A peripheral's request on stream `stream` of DMA2 with channel
  // `channel`: moves one item; false when no such transfer is running.
  bool request(int controller, int stream, std::uint32_t channel, std::uint32_t value);
  // True while the stream still takes requests.
  bool active(int controller, int stream) const;
  bool irqAsserted(int irqn) const;

 private:
  struct Transfer {
    std::uint8_t* memory = nullptr;  // the host address behind M0AR
    std::uint32_t length = 0;
    std::uint32_t done = 0;
  };

  int streamOf(const DMA_Stream_TypeDef* block) const;  // 0..15, -1 if none
  int streamOf(DMA_HandleTypeDef* hdma, bool setUp);
  std::uint32_t flags(int id) const;
  void setFlags(int id, std::uint32_t flags);
  void clearFlags(int id, std::uint32_t flags);

  Chip& chip_;
  std::array<Transfer, 16> transfers_{};
};

}  // namespace vchip
