// ADC1 (RM0383 chapter 11) with its common registers: software-started
// conversions of the regular sequence (one channel, or the SQR sequence in
// scan mode), single or continuous, each channel converting its analog
// input's reading at the configured resolution and alignment; EOC, STRT and OVR,
// DMA requests with the DMA/DDS rules, and the ADC interrupt. The channels
// of a scan convert one after the other, each result (and its DMA request)
// landing after its own conversion time (sampling + resolution cycles at
// PCLK2 / prescaler).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "AnalogInputs.h"
#include "Dma.h"
#include "Peripheral.h"
#include "Signals.h"
#include "TimedDevice.h"
#include "VirtualClock.h"
#include "f411_adc.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Adc : public Peripheral, public TimedDevice {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // `dmaRequest` serves one request on the ADC's DMA stream.
  Adc(const VirtualClock& clock, const AnalogInputs& inputs, const Clock& pclk2,
      std::function<Dma::Request()> dmaRequest);

  // The ADC's interrupt output (EOC, OVR, JEOC, AWD while enabled).
  IrqLine& irqLine() { return irq_; }

  Ps nextEvent() const override { return converting_ ? conversionDone_ : kNever; }
  void advanceTo(Ps time) override;
  void reset() override;

  // The channels of the regular sequence in order.
  std::vector<unsigned> sequence() const;
  Ps conversionDuration(unsigned channel) const;

 private:
  void writeCr2(std::uint32_t value, std::uint32_t mask);
  void writeCr1(std::uint32_t value, std::uint32_t mask);
  void startScan(Ps time);
  void completeConversion(Ps time);
  std::uint32_t convert(unsigned channel) const;
  // The conversion's bits, also its ADC clock cycles after sampling.
  unsigned resolutionBits() const;
  std::uint32_t readDr();
  void updateLine();

  const VirtualClock& clock_;
  IrqLine irq_;
  const AnalogInputs& inputs_;
  const Clock& pclk2_;
  std::function<Dma::Request()> dmaRequest_;
  std::uint32_t sr_ = 0, cr1_ = 0, cr2_ = 0, smpr1_ = 0, smpr2_ = 0;
  std::array<std::uint32_t, 4> jofr_{};
  std::uint32_t htr_ = ADC_HTR::RESET_VALUE, ltr_ = 0;
  std::uint32_t sqr1_ = 0, sqr2_ = 0, sqr3_ = 0, jsqr_ = 0;
  std::uint32_t dr_ = 0;
  std::uint32_t ccr_ = 0;  // common control: ADCPRE, VBATE, TSVREFE
  bool unread_ = false;    // DR holds a result nobody has taken
  bool converting_ = false;
  bool dmaArmed_ = false;
  std::vector<unsigned> channels_;  // the sequence of the scan under way
  std::size_t rank_ = 0;            // the conversion under way
  Ps conversionDone_ = kNever;
};

}  // namespace soc
