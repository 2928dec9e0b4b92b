// A DMA controller (RM0383 chapter 9) with stream 0 modelled: peripheral-to-
// memory transfers on a peripheral's request, item by item from PAR to
// M0AR, NDTR counting down, half-transfer and transfer-complete flags, the
// stream's interrupt, normal and circular mode. Accesses to the other
// streams' registers are reported as unmodelled.
#pragma once

#include <cstdint>
#include <functional>

#include "MemoryMap.h"
#include "MemoryPort.h"
#include "Peripheral.h"
#include "Signals.h"
#include "f411_dma.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Dma : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  enum class Request { NotServed, Served, ServedLast };

  // `peripheralRead(address, size)` reads a peripheral register as the
  // stream's peripheral port does.
  Dma(std::string blockName, std::uint32_t base, MemoryPort& memory, Diagnostics& diagnostics,
      std::function<std::uint32_t(std::uint32_t, unsigned)> peripheralRead);

  // Stream 0's interrupt output.
  IrqLine& irqLine() { return irq_; }

  // A request from the peripheral on `channel` to stream 0: one item moves.
  Request request(unsigned channel);
  bool enabled() const { return (cr_ & kEn) != 0; }

  void reset() override;

 private:
  static constexpr std::uint32_t kEn = DMA_SxCR::EN;
  // LISR flags of stream 0, whose flags come first.
  static constexpr std::uint32_t kFeif = DMA_xISR::FEIF;
  static constexpr std::uint32_t kDmeif = DMA_xISR::DMEIF;
  static constexpr std::uint32_t kTeif = DMA_xISR::TEIF;
  static constexpr std::uint32_t kHtif = DMA_xISR::HTIF;
  static constexpr std::uint32_t kTcif = DMA_xISR::TCIF;
  static constexpr std::uint32_t kStreamFlags = DMA_xISR::ALL;

  void writeCr(std::uint32_t value, std::uint32_t mask);
  // Writes to a stream register that the chip takes only while EN is 0.
  std::function<void(std::uint32_t, std::uint32_t)> whileDisabled(std::uint32_t& cell, std::uint32_t writable,
                                                                  const char* name);
  void start();
  void updateLine();

  MemoryPort& memory_;
  IrqLine irq_;
  Diagnostics& diagnostics_;
  std::function<std::uint32_t(std::uint32_t, unsigned)> peripheralRead_;
  std::uint32_t lisr_ = 0;
  std::uint32_t cr_ = 0, ndtr_ = 0, par_ = 0, m0ar_ = 0, m1ar_ = 0, fcr_ = DMA_SxFCR::RESET_VALUE;
  std::uint32_t total_ = 0;  // NDTR at the start
  std::uint32_t done_ = 0;   // items moved since the start
};

}  // namespace soc
