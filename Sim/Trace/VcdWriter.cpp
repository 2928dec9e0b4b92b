/*
 * Turns the board's callbacks into a value change dump. The constructor registers the signals,
 * then writes their declarations and initial values; after that the callbacks append changes until
 * finish() closes the file. A callback drops a value that has not changed, takes a time from
 * stamp(), writes the buzzer edges that fall before it, then the timestamp and the value, an order
 * that keeps time in the file from running backwards. The square wave itself is not reported by
 * the board: its edges are computed from toneHz_ whenever a later event or the end is written.
 */
#include "VcdWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "KnobPositions.h"

namespace trace {
namespace {

using board::Knob;
using board::Level;
using board::Net;
using board::TimeUs;

constexpr std::uint64_t kNsPerUs = 1000;
// Changes within one microsecond are spread over its nanoseconds; beyond
// that many they share the last one.
constexpr std::uint64_t kMaxOrderInUs = kNsPerUs - 1;
constexpr int kKnobBits = 12;
constexpr std::size_t kBufferBytes = 256 * 1024;

struct NetGroup {
  const char* scope;
  std::vector<Net> nets;
};

// Nets grouped by the part of the board they belong to; RES1 and RES2 are
// analog and appear as the knobs' 12-bit readings instead.
const std::vector<NetGroup>& netGroups() {
  // The order here is the order of the signals in the file. A net missing from the list keeps the
  // index -1 and is not dumped.
  static const std::vector<NetGroup> groups = {
      {"display",
       {Net::IC2_DATA, Net::IC2_CLK, Net::IC2_UPDATE, Net::IC1_A, Net::IC1_B, Net::IC1_C, Net::IC1_EN}},
      {"keypad",
       {Net::IC3_A, Net::IC3_B, Net::IC3_C, Net::IC3_EN, Net::COL0, Net::COL1, Net::COL2, Net::COL3,
        Net::BUT0, Net::BUT1, Net::BUT2, Net::BUT3}},
      {"buzzer", {Net::BUZZER}},
      {"leds", {Net::GREEN1, Net::GREEN2, Net::YELLOW1, Net::YELLOW2, Net::RED1, Net::RED2}},
      {"other", {Net::B1, Net::USART_TX, Net::USART_RX, Net::I2C_SCL, Net::I2C_SDA}},
  };
  return groups;
}

char levelChar(Level level) {
  switch (level) {
    case Level::Low:
      return '0';
    case Level::High:
      return '1';
    case Level::Floating:
      break;
  }
  return 'z';
}

std::string levelValue(Level level) {
  return std::string(1, levelChar(level));
}

// Highest bit first with leading zeros kept: 5 in 12 bits gives b000000000101. The fixed width
// lets onKnob compare readings as text.
std::string vectorValue(std::uint16_t raw, int width) {
  std::string bits;
  for (int bit = width - 1; bit >= 0; --bit) bits += ((raw >> bit) & 1U) != 0 ? '1' : '0';
  return "b" + bits;
}

std::string realValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "r%.10g", value);
  return text;
}

// Identifier codes: printable characters, without '$' (which starts the
// format's keywords), in base 93.
std::string codeFor(int index) {
  static const std::string kAlphabet = [] {
    std::string alphabet;
    for (char c = '!'; c <= '~'; ++c) {
      if (c != '$') alphabet += c;
    }
    return alphabet;
  }();
  // The lowest digit comes first: index 0 gives "!", index 93 gives "!" followed by the second
  // character of the alphabet. The do-while makes sure that index 0 still yields a character.
  const int base = static_cast<int>(kAlphabet.size());
  std::string code;
  do {
    code += kAlphabet[static_cast<std::size_t>(index % base)];
    index /= base;
  } while (index > 0);
  return code;
}

std::string number(std::uint64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the length comes from the end pointer. The largest
  // 64-bit value has 20 digits and fits.
  return std::string(text, result.ptr);
}

}  // namespace

VcdWriter::VcdWriter(const std::string& path, const board::Board& board, board::TimeUs start) : path_(path) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) {
    throw std::runtime_error("cannot create the VCD file '" + path + "': " + std::strerror(errno));
  }
  out_ = std::make_unique<char[]>(kBufferBytes);

  // Must come before the loop: -1 marks the nets that writeInitialValues and onNetLevel pass over.
  netSignal_.fill(-1);
  for (const NetGroup& group : netGroups()) {
    for (Net net : group.nets) {
      netSignal_[static_cast<std::size_t>(net)] = addSignal(group.scope, std::string(board::netName(net)), 1);
    }
    // Added while the buzzer's scope is the latest one. Added later, it would make writeHeader
    // open a second module of the same name.
    if (std::string(group.scope) == "buzzer") buzzerHzSignal_ = addSignal("buzzer", "BUZZER_HZ", 0);
  }
  knobSignal_[static_cast<std::size_t>(Knob::RES1)] = addSignal("knobs", "RES1", kKnobBits);
  knobSignal_[static_cast<std::size_t>(Knob::RES2)] = addSignal("knobs", "RES2", kKnobBits);

  writeHeader();
  currentUs_ = start;
  // The floor for all later times, and the time of the initial values: a start of 5 us gives 5000
  // ns.
  lastWrittenNs_ = start * kNsPerUs;
  writeInitialValues(board);
}

VcdWriter::~VcdWriter() {
  if (finished_) return;
  try {
    finish(currentUs_);
  } catch (const std::exception&) {
    // A destructor cannot report; callers that care call finish().
  }
}

// Returns the index into signals_, which stays valid because the list only grows. The width also
// chooses the form of the value: 0 a real, 1 a single character, more a bit vector.
int VcdWriter::addSignal(const std::string& scope, const std::string& name, int width) {
  Signal signal;
  signal.scope = scope;
  signal.name = name;
  signal.code = codeFor(static_cast<int>(signals_.size()));
  signal.width = width;
  signals_.push_back(signal);
  return static_cast<int>(signals_.size()) - 1;
}

void VcdWriter::writeHeader() {
  put("$version calculator board, virtual time $end\n");
  put("$comment each change at t us is written at t*1000+n ns, n its order within that microsecond $end\n");
  put("$timescale 1 ns $end\n");
  put("$scope module board $end\n");
  std::string openScope;
  for (const Signal& signal : signals_) {
    // A module is closed and the next opened only where the scope changes, so signals of one scope
    // have to stand together in signals_.
    if (signal.scope != openScope) {
      if (!openScope.empty()) put("$upscope $end\n");
      put("$scope module " + signal.scope + " $end\n");
      openScope = signal.scope;
    }
    if (signal.width == 0) {
      put("$var real 64 " + signal.code + " " + signal.name + " $end\n");
    } else {
      put("$var wire " + number(static_cast<std::uint64_t>(signal.width)) + " " + signal.code + " " +
          signal.name + " $end\n");
    }
  }
  if (!openScope.empty()) put("$upscope $end\n");
  put("$upscope $end\n");
  put("$enddefinitions $end\n");
}

void VcdWriter::writeInitialValues(const board::Board& board) {
  for (int index = 0; index < board::kNetCount; ++index) {
    const int signal = netSignal_[static_cast<std::size_t>(index)];
    if (signal < 0) continue;
    const Net net = static_cast<Net>(index);
    // The output level comes first; where it floats, the presented level is dumped, as z if that
    // floats too.
    Level level = board.outputLevel(net);
    if (level == Level::Floating) level = board.presentedLevel(net);
    signals_[static_cast<std::size_t>(signal)].value = levelValue(level);
  }
  toneHz_ = board.toneHz();
  const std::uint64_t startNs = lastWrittenNs_;
  // A tone already sounding starts a fresh period here, high at the start time, and overrides the
  // pin level stored by the loop above.
  if (toneHz_ > 0.0) {
    buzzerHigh_ = true;
    waveStartNs_ = startNs;
    waveEdges_ = 0;
    signals_[static_cast<std::size_t>(netSignal_[static_cast<std::size_t>(Net::BUZZER)])].value = "1";
  }
  signals_[static_cast<std::size_t>(buzzerHzSignal_)].value = realValue(toneHz_);
  for (Knob knob : {Knob::RES1, Knob::RES2}) {
    signals_[static_cast<std::size_t>(knobSignal_[static_cast<std::size_t>(knob)])].value =
        vectorValue(sim::knobReading(board, knob), kKnobBits);
  }

  writeTime(startNs);
  put("$dumpvars\n");
  for (const Signal& signal : signals_) {
    // The format joins a one-bit value directly to its code, while vectors and reals need a space
    // between.
    put(signal.value + (signal.width == 1 ? "" : " ") + signal.code + "\n");
  }
  put("$end\n");
}

// The dump time of a change at `time`: its microsecond plus its order in it.
std::uint64_t VcdWriter::stamp(board::TimeUs time) {
  // Three changes at 7 us get 7000, 7001 and 7002 ns; the thousandth and later ones share 7999. A
  // time earlier than the current microsecond is counted in the current one. A call uses up a
  // place, so callers test for a real change first.
  if (time > currentUs_) {
    currentUs_ = time;
    orderInUs_ = 0;
  }
  const std::uint64_t ns = currentUs_ * kNsPerUs + std::min(orderInUs_, kMaxOrderInUs);
  ++orderInUs_;
  return std::max(ns, lastWrittenNs_);
}

void VcdWriter::writeTime(std::uint64_t ns) {
  // Further values at the same time go under the timestamp already there. The flag lets the first
  // timestamp through, since the constructor has set lastWrittenNs_ to that very time.
  if (anyTimeWritten_ && ns == lastWrittenNs_) return;
  char text[24];
  text[0] = '#';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, ns).ptr;
  *end++ = '\n';
  put(text, static_cast<std::size_t>(end - text));
  lastWrittenNs_ = ns;
  anyTimeWritten_ = true;
}

void VcdWriter::setValue(int signal, const std::string& value) {
  Signal& entry = signals_[static_cast<std::size_t>(signal)];
  entry.value = value;
  put(value + (entry.width == 1 ? "" : " ") + entry.code + "\n");
}

std::uint64_t VcdWriter::nextBuzzerEdge() const {
  // Needs a tone above 0. Edges are multiples of the half period from the start of the wave, so
  // rounding does not add up: 440 Hz gives 1136364, 2272727 and 3409091 ns.
  const double halfPeriodNs = 5e8 / toneHz_;
  return waveStartNs_ +
         static_cast<std::uint64_t>(std::llround(static_cast<double>(waveEdges_ + 1) * halfPeriodNs));
}

void VcdWriter::writeBuzzerEdgesBefore(std::uint64_t ns) {
  if (toneHz_ <= 0.0) return;
  const int buzzer = netSignal_[static_cast<std::size_t>(Net::BUZZER)];
  // An edge exactly at `ns` is left for a later call, or dropped if onTone restarts the wave at
  // that time.
  for (std::uint64_t edge = nextBuzzerEdge(); edge < ns; edge = nextBuzzerEdge()) {
    writeTime(std::max(edge, lastWrittenNs_));
    buzzerHigh_ = !buzzerHigh_;
    setValue(buzzer, buzzerHigh_ ? "1" : "0");
    ++waveEdges_;
  }
}

void VcdWriter::onNetLevel(board::TimeUs time, Net net, Level level) {
  if (finished_) return;
  const int signal = netSignal_[static_cast<std::size_t>(net)];
  // The buzzer pin belongs to the timer while a tone sounds.
  if (signal < 0 || (net == Net::BUZZER && toneHz_ > 0.0)) return;
  Signal& entry = signals_[static_cast<std::size_t>(signal)];
  const char value = levelChar(level);
  // Tested before stamp(), so that a repeated level takes no place in the microsecond.
  if (entry.value[0] == value) return;
  const std::uint64_t ns = stamp(time);
  writeBuzzerEdgesBefore(ns);
  writeTime(ns);
  entry.value[0] = value;
  // The same line setValue would write, built without temporary strings. Eight bytes hold the
  // level, a code of up to six characters and the newline.
  char text[8];
  text[0] = value;
  std::memcpy(text + 1, entry.code.data(), entry.code.size());
  text[entry.code.size() + 1] = '\n';
  put(text, entry.code.size() + 2);
}

void VcdWriter::onTone(board::TimeUs time, double hz) {
  if (finished_ || hz == toneHz_) return;
  const std::uint64_t ns = stamp(time);
  // The old tone's edges need the old toneHz_, which is why the new one is stored only at the end.
  writeBuzzerEdgesBefore(ns);
  writeTime(ns);
  const int buzzer = netSignal_[static_cast<std::size_t>(Net::BUZZER)];
  if (hz > 0.0) {
    // A new frequency carries on from the current level; a start rises.
    if (toneHz_ <= 0.0) {
      buzzerHigh_ = true;
      setValue(buzzer, "1");
    }
    // The next edge comes half a new period after the change: 568182 ns later for 880 Hz.
    waveStartNs_ = ns;
    waveEdges_ = 0;
  } else {
    buzzerHigh_ = false;
    // A wave that stops in its low half is at 0 already and needs no further change.
    if (signals_[static_cast<std::size_t>(buzzer)].value != "0") setValue(buzzer, "0");
  }
  toneHz_ = hz > 0.0 ? hz : 0.0;
  setValue(buzzerHzSignal_, realValue(toneHz_));
}

void VcdWriter::onKnob(board::TimeUs time, Knob knob, double volts) {
  if (finished_) return;
  const int signal = knobSignal_[static_cast<std::size_t>(knob)];
  // Compared as a 12-bit reading, so a turn too small to move the reading writes nothing.
  const std::string value = vectorValue(sim::knobReading(volts), kKnobBits);
  if (signals_[static_cast<std::size_t>(signal)].value == value) return;
  const std::uint64_t ns = stamp(time);
  writeBuzzerEdgesBefore(ns);
  writeTime(ns);
  setValue(signal, value);
}

void VcdWriter::finish(board::TimeUs end) {
  if (finished_) return;
  // Set before anything can throw, so the destructor does not try a second time.
  finished_ = true;
  // An end before the last written time is moved up to it.
  const std::uint64_t endNs = std::max(end * kNsPerUs, lastWrittenNs_);
  // One more than the end, because the limit is exclusive and an edge exactly at the end belongs
  // in the file.
  writeBuzzerEdgesBefore(endNs + 1);
  writeTime(endNs);
  flush();
  // Taken from the owner because its deleter would discard the result of fclose, which can report
  // a late write error. The error flag has to be read before the file is closed, and both come
  // before the throw.
  std::FILE* file = file_.release();
  const bool writeFailed = std::ferror(file) != 0;
  const bool closeFailed = std::fclose(file) != 0;
  if (writeFailed || closeFailed) {
    throw std::runtime_error("could not write the VCD file '" + path_ + "' completely");
  }
}

void VcdWriter::put(const std::string& text) {
  put(text.data(), text.size());
}

void VcdWriter::put(const char* text, std::size_t size) {
  // A piece larger than the whole buffer also passes here first, so the earlier text is out before
  // the piece is written directly.
  if (used_ + size > kBufferBytes) flush();
  if (size > kBufferBytes) {
    if (file_) std::fwrite(text, 1, size, file_.get());
    return;
  }
  std::memcpy(out_.get() + used_, text, size);
  used_ += size;
}

void VcdWriter::flush() {
  // A failed write stays in the stream's error flag, which finish() reads.
  if (file_ && used_ > 0) std::fwrite(out_.get(), 1, used_, file_.get());
  used_ = 0;
}

}  // namespace trace
