/*
 * Models the ADC as registers plus one pending conversion timed on the virtual clock. Setting
 * SWSTART in CR2 starts a scan; advanceTo() then completes each conversion that is due, which
 * stores the result, may ask the DMA to fetch it and schedules the next channel. Reading DR marks
 * the result as taken, and a result left untaken can end the scan with an overrun. Changes to
 * interrupt flags or their enable bits must be followed by updateLine(). The modes that the model
 * does not cover throw AccessError when they are switched on.
 */
#include "Adc.h"

#include <cstddef>

#include "StateArchive.h"
#include "f411_adc.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// The common registers follow ADC1's block (RM0383 11.12.16).
constexpr std::uint32_t common(std::size_t offset) {
  // Makes the offset relative to ADC1_BASE, so the common registers can be defined in this same
  // block.
  return static_cast<std::uint32_t>(ADC1_COMMON_BASE - ADC1_BASE + offset);
}

// Indexed by a channel's SMP field: 0 gives 3 cycles and 7 gives 480.
constexpr std::array<std::uint32_t, 8> kSampleCycles = {3, 15, 28, 56, 84, 112, 144, 480};

}  // namespace

Adc::Adc(const VirtualClock& clock, const AnalogInputs& inputs, const Clock& pclk2,
         std::function<Dma::Request()> dmaRequest)
    : Peripheral("ADC1", ADC1_BASE, kPeripheralBlockSize),
      clock_(clock),
      inputs_(inputs),
      pclk2_(pclk2),
      dmaRequest_(std::move(dmaRequest)) {
  // "The peripheral registers must be written at word level; read accesses
  // can be done by bytes, half-words or words" (RM0383 11.12).
  setWidths(kAnyWidth, kWords, "ADC1 registers take word writes only");
  auto& r = registers();
  r.define(offsetof(ADC_TypeDef, SR), Register{"SR", [this] { return sr_; },
                                               [this](std::uint32_t value, std::uint32_t mask) {
                                                 clearOnZero(sr_, value, mask,
                                                             ADC_SR::AWD | ADC_SR::EOC | ADC_SR::JEOC |
                                                                 ADC_SR::JSTRT | ADC_SR::STRT | ADC_SR::OVR);
                                                 // Clearing EOC by hand counts as taking the result.
                                                 if ((sr_ & ADC_SR::EOC) == 0) unread_ = false;
                                                 // Clearing a flag may remove the last reason for the
                                                 // interrupt.
                                                 updateLine();
                                               },
                                               true});
  r.define(offsetof(ADC_TypeDef, CR1),
           Register{"CR1", [this] { return cr1_; },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr1(value, mask); }});
  r.define(offsetof(ADC_TypeDef, CR2),
           Register{"CR2", [this] { return cr2_; },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr2(value, mask); }});
  r.storage(offsetof(ADC_TypeDef, SMPR1), "SMPR1", smpr1_, ADC_SMPR::SMPR1_WRITABLE_Msk);
  r.storage(offsetof(ADC_TypeDef, SMPR2), "SMPR2", smpr2_, ADC_SMPR::SMPR2_WRITABLE_Msk);
  for (std::uint32_t i = 0; i < 4; ++i)
    r.storage(static_cast<std::uint32_t>(offsetof(ADC_TypeDef, JOFR1) + 4 * i),
              "JOFR" + std::to_string(i + 1), jofr_[i], ADC_JOFR::JOFFSET_Msk);
  r.storage(offsetof(ADC_TypeDef, HTR), "HTR", htr_, ADC_HTR::HT_Msk);
  r.storage(offsetof(ADC_TypeDef, LTR), "LTR", ltr_, ADC_LTR::LT_Msk);
  r.storage(offsetof(ADC_TypeDef, SQR1), "SQR1", sqr1_, ADC_SQR::SQR1_WRITABLE_Msk);
  r.storage(offsetof(ADC_TypeDef, SQR2), "SQR2", sqr2_, ADC_SQR::SQR2_WRITABLE_Msk);
  r.storage(offsetof(ADC_TypeDef, SQR3), "SQR3", sqr3_, ADC_SQR::SQR3_WRITABLE_Msk);
  r.storage(offsetof(ADC_TypeDef, JSQR), "JSQR", jsqr_, ADC_JSQR::WRITABLE_Msk);
  // Injected conversions are refused by the CR1 and CR2 writes, so their data registers read 0.
  for (std::uint32_t i = 0; i < 4; ++i)
    r.readOnly(static_cast<std::uint32_t>(offsetof(ADC_TypeDef, JDR1) + 4 * i), "JDR" + std::to_string(i + 1),
               [] { return 0U; });
  r.readOnly(
      offsetof(ADC_TypeDef, DR), "DR", [this] { return readDr(); }, true);
  // Common registers (RM0383 11.12.16): CSR mirrors ADC1's flags.
  r.readOnly(
      common(offsetof(ADC_Common_TypeDef, CSR)), "CSR", [this] { return sr_ & ADC_SR::FLAGS_Msk; }, true);
  r.storage(common(offsetof(ADC_Common_TypeDef, CCR)), "CCR", ccr_, ADC_CCR::WRITABLE_Msk);
}

void Adc::reset() {
  sr_ = cr1_ = cr2_ = smpr1_ = smpr2_ = 0;
  jofr_ = {};
  htr_ = ADC_HTR::RESET_VALUE;
  ltr_ = sqr1_ = sqr2_ = sqr3_ = jsqr_ = dr_ = ccr_ = 0;
  converting_ = false;
  dmaArmed_ = false;
  unread_ = false;
  conversionDone_ = kNever;
  // Must follow the clearing of sr_ and cr1_, from which the line is computed.
  updateLine();
}

void Adc::writeCr1(std::uint32_t value, std::uint32_t mask) {
  // Works on a copy, so a refused write leaves cr1_ as it was.
  std::uint32_t next = cr1_;
  writeBits(next, value, mask, ADC_CR1::WRITABLE_Msk);
  if ((next & (ADC_CR1::DISCEN | ADC_CR1::JDISCEN | ADC_CR1::JAUTO)) != 0) {
    throw AccessError("ADC1: discontinuous and injected conversions are not modelled");
  }
  if ((next & (ADC_CR1::AWDEN | ADC_CR1::JAWDEN)) != 0)
    throw AccessError("ADC1: the analog watchdog is not modelled");
  cr1_ = next;
  updateLine();
}

void Adc::writeCr2(std::uint32_t value, std::uint32_t mask) {
  const Ps now = clock_.now();
  const std::uint32_t before = cr2_;
  // The start bits are commands: they are kept out of the stored value and taken from the written
  // one below.
  writeBits(cr2_, value, mask, ADC_CR2::WRITABLE_Msk & ~ADC_CR2::SWSTART & ~ADC_CR2::JSWSTART);
  if ((cr2_ & (ADC_CR2::EXTEN_Msk | ADC_CR2::JEXTEN_Msk)) != 0) {
    throw AccessError("ADC1: conversions started by an external trigger are not modelled");
  }
  if ((value & mask & ADC_CR2::JSWSTART) != 0)
    throw AccessError("ADC1: injected conversions are not modelled");
  // After the last transfer (DDS = 0) only the DMA bit cleared and set
  // again re-arms the requests (RM0383 11.8.1).
  if ((cr2_ & ADC_CR2::DMA) == 0) {
    dmaArmed_ = false;
  } else if ((before & ADC_CR2::DMA) == 0) {
    dmaArmed_ = true;
  }
  // Switching the converter off drops the conversion under way, and no result is delivered for it.
  if ((cr2_ & ADC_CR2::ADON) == 0) {
    converting_ = false;
    conversionDone_ = kNever;
  }
  // The converter must have been on before this write: one write that sets both ADON and SWSTART
  // only switches it on. A start during a running scan is ignored.
  if ((value & mask & ADC_CR2::SWSTART) != 0 && (cr2_ & ADC_CR2::ADON) != 0 &&
      (before & ADC_CR2::ADON) != 0 && !converting_) {
    startScan(wholeMicroseconds(now));
  }
}

std::vector<unsigned> Adc::sequence() const {
  using namespace ADC_SQR;
  // L holds the length less one, so L = 2 means three channels. Without SCAN only the first rank
  // converts.
  const unsigned length =
      (cr1_ & ADC_CR1::SCAN) != 0 ? ((sqr1_ & ADC_SQR1::L_Msk) >> ADC_SQR1::L_Pos) + 1 : 1;
  std::vector<unsigned> channels;
  for (unsigned rank = 0; rank < length; ++rank) {
    // Ranks count from 0 here and begin in SQR3. With six 5-bit fields to a register, rank 7 is
    // field 1 of SQR2, bits 5 to 9.
    const std::uint32_t reg = rank < RANKS_PER_REGISTER       ? sqr3_
                              : rank < 2 * RANKS_PER_REGISTER ? sqr2_
                                                              : sqr1_;
    channels.push_back((reg >> (SQ_Width * (rank % RANKS_PER_REGISTER))) & SQ_Msk);
  }
  return channels;
}

Ps Adc::conversionDuration(unsigned channel) const {
  using namespace ADC_SMPR;
  // ADCPRE values 0 to 3 divide the bus clock by 2, 4, 6 and 8.
  const std::uint64_t adcHz = pclk2_.hz() / (2 * (((ccr_ & ADC_CCR::ADCPRE_Msk) >> ADC_CCR::ADCPRE_Pos) + 1));
  const std::uint32_t resolutionCycles = resolutionBits();
  const std::uint32_t smp = channel < SMPR2_CHANNELS
                                ? (smpr2_ >> (SMP_Width * channel)) & SMP_Msk
                                : (smpr1_ >> (SMP_Width * (channel - SMPR2_CHANNELS))) & SMP_Msk;
  // With a 48 MHz bus clock and ADCPRE = 1 the ADC runs at 12 MHz; 3 sampling and 12 resolution
  // cycles then take 1,250,000 ps, or 1.25 us.
  const std::uint64_t cycles = kSampleCycles[smp] + resolutionCycles;
  // A stopped clock counts as 1 Hz to avoid a division by zero. The product stays below 5e14, well
  // within 64 bits.
  return cycles * 1'000'000'000'000ULL / (adcHz == 0 ? 1 : adcHz);
}

// The channels of the sequence convert one after the other, each taking its
// sampling time and the resolution's cycles of the ADC clock (RM0383 11.5,
// 11.3.8).
void Adc::startScan(Ps time) {
  sr_ |= ADC_SR::STRT;
  converting_ = true;
  // The channel list is fixed when the scan starts, so SQR writes during it affect only the next
  // scan. Sampling times, in contrast, are read as each channel begins.
  channels_ = sequence();
  rank_ = 0;
  conversionDone_ = time + conversionDuration(channels_[0]);
}

std::uint32_t Adc::convert(unsigned channel) const {
  const unsigned bits = resolutionBits();
  // Inputs are 12-bit readings, and lower resolutions drop the low bits: at 8 bits 0xABC becomes
  // 0xAB. Left alignment moves a 12-bit 0xABC to 0xABC0.
  std::uint32_t value = std::uint32_t{inputs_.reading(channel)} >> (12 - bits);
  if ((cr2_ & ADC_CR2::ALIGN) != 0) value <<= 16 - bits;  // left aligned
  return value & ADC_DR::DATA_Msk;
}

unsigned Adc::resolutionBits() const {
  // RES: 12, 10, 8 or 6 bits, as many ADC clock cycles (RM0383 11.12.2).
  return 12 - 2 * ((cr1_ & ADC_CR1::RES_Msk) >> ADC_CR1::RES_Pos);
}

// Reading has side effects: it takes the result, which clears EOC, may lower the interrupt line
// and lets the next result arrive without an overrun.
std::uint32_t Adc::readDr() {
  sr_ &= ~ADC_SR::EOC;
  unread_ = false;
  updateLine();
  return dr_;
}

void Adc::completeConversion(Ps time) {
  // Data not yet taken when the next result arrives is lost: overrun, and
  // the ADC stops (RM0383 11.8.1).
  const bool watched = (cr2_ & (ADC_CR2::DMA | ADC_CR2::EOCS)) != 0;
  // The new result is discarded and dr_ keeps the untaken one. With neither DMA nor EOCS set, a
  // new result simply replaces the old.
  if (watched && unread_) {
    sr_ |= ADC_SR::OVR;
    dmaArmed_ = false;
    converting_ = false;
    conversionDone_ = kNever;
    updateLine();
    return;
  }
  dr_ = convert(channels_[rank_]);
  // Set before the DMA request: a transfer that reads DR within that call clears it through
  // readDr(), and setting it afterwards would turn the next result into an overrun.
  unread_ = true;
  const bool last = rank_ + 1 == channels_.size();
  // In a scan of three channels, EOCS raises EOC three times; without it EOC comes once, after the
  // third.
  if ((cr2_ & ADC_CR2::EOCS) != 0 || last) sr_ |= ADC_SR::EOC;
  if ((cr2_ & ADC_CR2::DMA) != 0 && dmaArmed_) {
    const Dma::Request served = dmaRequest_();
    // Later results then raise no request, but CR2 still has DMA set, so they are watched: if
    // nobody reads DR, the second of them overruns.
    if (served == Dma::Request::ServedLast && (cr2_ & ADC_CR2::DDS) == 0) dmaArmed_ = false;
  }
  if (!last) {
    ++rank_;
    // Counted from the end of this conversion and not from the clock's present time, so a late
    // call does not stretch the scan.
    conversionDone_ = time + conversionDuration(channels_[rank_]);
  } else if ((cr2_ & ADC_CR2::CONT) != 0 && (cr2_ & ADC_CR2::ADON) != 0) {
    // Continuous mode starts again at the same instant and reads the sequence registers afresh.
    startScan(time);
  } else {
    converting_ = false;
    conversionDone_ = kNever;
  }
  updateLine();
}

// Catches up on all conversions due by `time`, in order, giving each its own due time.
// completeConversion() either moves conversionDone_ on or ends the scan, so the loop can stop.
void Adc::advanceTo(Ps time) {
  while (converting_ && conversionDone_ <= time) completeConversion(conversionDone_);
}

// The line is a level: it stays up while a flag and its enable bit are both set, so clearing
// either one lowers it unless another pair holds it.
void Adc::updateLine() {
  const bool level = ((sr_ & ADC_SR::EOC) != 0 && (cr1_ & ADC_CR1::EOCIE) != 0) ||
                     ((sr_ & ADC_SR::OVR) != 0 && (cr1_ & ADC_CR1::OVRIE) != 0) ||
                     ((sr_ & ADC_SR::JEOC) != 0 && (cr1_ & ADC_CR1::JEOCIE) != 0) ||
                     ((sr_ & ADC_SR::AWD) != 0 && (cr1_ & ADC_CR1::AWDIE) != 0);
  irq_.set(level);
}

// The scan in progress is included: channels_ cannot be rebuilt from the SQR registers if they
// were rewritten after the start.
void Adc::archive(state::Archive& archive) {
  archive(irq_, sr_, cr1_, cr2_, smpr1_, smpr2_, jofr_, htr_, ltr_, sqr1_, sqr2_, sqr3_, jsqr_, dr_, ccr_,
          unread_, converting_, dmaArmed_, channels_, rank_, conversionDone_);
}

}  // namespace soc
