/*
 * Renders the buzzer's tone as samples while the board runs. A tone lasts until the next onTone,
 * so a change first renders the stretch behind it with the old tone and then switches. The number
 * of samples due is worked out from the whole time since the start, so rounding does not build up
 * from one change to the next. finish() renders the rest and goes back to overwrite the header,
 * which needs a file that can seek.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace trace {
namespace {

using board::TimeUs;

constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::uint16_t kBytesPerSample = 2;
// The RIFF size field is 32 bits and counts everything after itself.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFULL - (kHeaderBytes - 8);
// Rounded down to whole samples: 2147483629.
constexpr std::uint64_t kMaxSamples = kMaxDataBytes / kBytesPerSample;
constexpr std::uint64_t kBufferBytes = 64 * 1024;  // a whole number of samples

void putLe16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFFU);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Lowest byte first: 44100, or 0xAC44, becomes 44 AC 00 00.
void putLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFU);
}

}  // namespace

WavWriter::WavWriter(const std::string& path, const board::Board& board, board::TimeUs start)
    : path_(path), start_(start), lastTime_(start), toneHz_(board.toneHz()) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) {
    throw std::runtime_error("cannot create the WAV file '" + path + "': " + std::strerror(errno));
  }
  pending_ = std::make_unique<std::uint8_t[]>(kBufferBytes);
  writeHeader(0);  // placeholder sizes until finish()
}

WavWriter::~WavWriter() {
  if (finished_) return;
  try {
    finish(lastTime_);
  } catch (const std::exception&) {
    // A destructor cannot report; callers that care call finish().
  }
}

void WavWriter::onTone(board::TimeUs time, double hz) {
  if (finished_) return;
  // Has to come before toneHz_ changes, since the time up to here belongs to the old tone.
  renderUntil(time);
  const double next = hz > 0.0 ? hz : 0.0;
  if (toneHz_ <= 0.0 && next > 0.0) phase_ = 0.0;  // each beep starts on a rising half-wave
  toneHz_ = next;
}

// Renders the samples that fall before `time` with the tone now sounding.
void WavWriter::renderUntil(board::TimeUs time) {
  if (time <= lastTime_) return;
  lastTime_ = time;
  // Multiplied before dividing, to keep the fraction: 1000 us give 44 samples, 10000 us give 441.
  // The cap keeps the data size within the header's 32 bits.
  const std::uint64_t target =
      std::min<std::uint64_t>((time - start_) * kSampleRate / 1'000'000U, kMaxSamples);
  if (target >= kMaxSamples) truncated_ = true;
  const double step = toneHz_ / kSampleRate;
  while (samples_ < target) {
    // A full buffer would leave no room and the loop would stand still. Samples have two bytes and
    // the buffer an even size, so the fill level meets the limit exactly.
    if (used_ == kBufferBytes) flushSamples();
    const std::uint64_t room = (kBufferBytes - used_) / kBytesPerSample;
    const std::uint64_t count = std::min(room, target - samples_);
    std::uint8_t* out = pending_.get() + used_;
    if (toneHz_ <= 0.0) {
      std::memset(out, 0, count * kBytesPerSample);
    } else {
      for (std::uint64_t i = 0; i < count; ++i) {
        // High for the first half of the period, low for the second. At 441 Hz the step is 0.01,
        // about 50 samples each way.
        const std::int16_t sample = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
        putLe16(out + i * kBytesPerSample, static_cast<std::uint16_t>(sample));
        phase_ += step;
        // One subtraction is enough while the tone stays below the sample rate, that is, the step
        // below 1.
        if (phase_ >= 1.0) phase_ -= 1.0;
      }
    }
    used_ += count * kBytesPerSample;
    samples_ += count;
  }
}

void WavWriter::flushSamples() {
  if (used_ > 0) std::fwrite(pending_.get(), 1, used_, file_.get());
  used_ = 0;
}

void WavWriter::writeHeader(std::uint32_t dataBytes) {
  std::uint8_t header[kHeaderBytes];
  std::memcpy(header, "RIFF", 4);
  // Everything after this field: one second of sound has 88200 data bytes and gives 88236.
  putLe32(header + 4, dataBytes + (kHeaderBytes - 8));
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLe32(header + 16, 16);  // size of the format chunk
  putLe16(header + 20, 1);   // PCM
  putLe16(header + 22, 1);   // mono
  putLe32(header + 24, kSampleRate);
  putLe32(header + 28, kSampleRate * kBytesPerSample);
  putLe16(header + 32, kBytesPerSample);
  putLe16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  putLe32(header + 40, dataBytes);
  std::fwrite(header, 1, sizeof header, file_.get());
}

void WavWriter::finish(board::TimeUs end) {
  if (finished_) return;
  finished_ = true;
  renderUntil(end);
  // Before the seek, or the last samples would land on the header.
  flushSamples();
  bool failed = std::fseek(file_.get(), 0, SEEK_SET) != 0;
  if (!failed) writeHeader(static_cast<std::uint32_t>(samples_ * kBytesPerSample));
  std::FILE* file = file_.release();
  // The calls stand left of the || so that they run even after a failure; the file is closed in
  // every case.
  failed = std::ferror(file) != 0 || failed;
  failed = std::fclose(file) != 0 || failed;
  if (failed) throw std::runtime_error("could not write the WAV file '" + path_ + "' completely");
}

}  // namespace trace
