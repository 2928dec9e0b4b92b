/*
 * Builds a trace in the JSON trace event format, one process per run with separate threads for
 * screens, handlers and board events. Each callback formats its event as finished JSON text and
 * appends it to a list in memory, which write() wraps in the enclosing object. beginRun() must
 * come before a run's events, because they take their process number from the counter it advances.
 */
#include "TraceEvents.h"

#include <cstdio>

namespace emu {
namespace {

constexpr int kScreens = 1;
constexpr int kHandlers = 2;
constexpr int kBoard = 3;

// Microseconds with the picoseconds kept, as the format's "ts" and "dur".
std::string micros(soc::Ps time) {
  char text[48];
  // The remainder is padded to six digits so that it reads as a decimal fraction: 1000005 ps
  // becomes 1.000005, not 1.5.
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(time / soc::kPsPerUs),
                static_cast<unsigned long long>(time % soc::kPsPerUs));
  return text;
}

}  // namespace

std::string TraceEvents::quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // JSON strings may not hold a bare quote, backslash or control character. The cast to unsigned
    // keeps bytes from 0x80 up, as in UTF-8 text, out of the control range where char is signed.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void TraceEvents::add(std::string event) {
  events_.push_back(std::move(event));
}

void TraceEvents::beginRun(const std::string& label) {
  // Advanced before any event is built, so the metadata below and the run's later events share one
  // number.
  ++process_;
  const std::string pid = std::to_string(process_);
  add(R"({"ph":"M","name":"process_name","pid":)" + pid + R"(,"tid":0,"args":{"name":)" + quoted(label) +
      "}}");
  const std::pair<int, const char*> threads[] = {
      {kScreens, "main loop"}, {kHandlers, "exception handlers"}, {kBoard, "board"}};
  for (const auto& [tid, name] : threads) {
    add(R"({"ph":"M","name":"thread_name","pid":)" + pid + R"(,"tid":)" + std::to_string(tid) +
        R"(,"args":{"name":)" + quoted(name) + "}}");
  }
}

void TraceEvents::handlerSlice(int exception, const std::string& handler, soc::Ps begin, soc::Ps end,
                               std::uint64_t cycles) {
  add(R"({"ph":"X","name":)" + quoted(handler) + R"(,"cat":"exception","pid":)" + std::to_string(process_) +
      R"(,"tid":)" + std::to_string(kHandlers) + R"(,"ts":)" + micros(begin) + R"(,"dur":)" +
      micros(end - begin) + R"(,"args":{"exception":)" + std::to_string(exception) + R"(,"cycles":)" +
      std::to_string(cycles) + "}}");
}

void TraceEvents::screenSlice(const std::string& screen, soc::Ps begin, soc::Ps end) {
  add(R"({"ph":"X","name":)" + quoted(screen) + R"(,"cat":"screen","pid":)" + std::to_string(process_) +
      R"(,"tid":)" + std::to_string(kScreens) + R"(,"ts":)" + micros(begin) + R"(,"dur":)" +
      micros(end - begin) + "}");
}

void TraceEvents::serviceTick(soc::Ps end, std::uint64_t cycles) {
  add(R"({"ph":"C","name":"service tick cycles","pid":)" + std::to_string(process_) + R"(,"ts":)" +
      micros(end) + R"(,"args":{"cycles":)" + std::to_string(cycles) + "}}");
}

// The time is already in whole microseconds, so it bypasses micros().
void TraceEvents::instant(std::uint64_t timeUs, const std::string& text) {
  add(R"({"ph":"i","s":"p","name":)" + quoted(text) + R"(,"cat":"board","pid":)" + std::to_string(process_) +
      R"(,"tid":)" + std::to_string(kBoard) + R"(,"ts":)" + std::to_string(timeUs) + "}");
}

void TraceEvents::write(std::ostream& out) const {
  out << "{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n";
  // JSON allows no comma after the last element, so that one gets only a newline.
  for (std::size_t i = 0; i < events_.size(); ++i)
    out << events_[i] << (i + 1 < events_.size() ? ",\n" : "\n");
  out << "]}\n";
}

}  // namespace emu
