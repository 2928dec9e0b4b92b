/*
 * Answers a debugger's packets on behalf of a DebugTarget while moving that target through virtual
 * time. runUntil is the loop: it serves waiting input, then either waits, while held_ is set, or
 * runs one slice and passes a stop to stopped. Input goes from the listener through reader_ to
 * onPacket, which deals with detach and kill and leaves the rest to reply. held_ says whether the
 * processor may run, waitingForStop_ whether the debugger is owed a stop packet. A resume packet
 * therefore has no answer at once: the loop sends it when the processor stops.
 */
#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "RegisterSet.h"

namespace gdb {
namespace {

// The debugger's Ctrl-C is looked for this often in virtual time.
constexpr TimeUs kSliceUs = 1000;
// While held with no limit, input is awaited in rounds this long.
constexpr int kHoldRoundMs = 200;
// Hex doubles the data: 8192 bytes fill a payload of 16384 characters.
constexpr std::size_t kMaxMemoryRead = PacketReader::kMaxPayload / 2;

const char* const kMalformed = "E01";
const char* const kNoAccess = "E0e";  // EFAULT, as GDB's stubs answer

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hex number of at most 16 digits taking all of `text`.
std::optional<std::uint64_t> parseHex(std::string_view text) {
  // Sixteen digits are 64 bits, so the shifts below lose nothing.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Two digits make a byte, so an odd length is refused. Empty input is valid and gives an empty
// string.
std::optional<std::string> decodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

std::string encodeHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast, a char from 0x80 up could be negative and index outside the digits.
    const auto byte = static_cast<std::uint8_t>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Little-endian bytes of a register value, as hex.
std::string registerHex(std::uint64_t value, std::size_t size) {
  std::string bytes;
  // Lowest byte first: 0x08000100 in four bytes is sent as "00010008".
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
  return encodeHex(bytes);
}

// The reverse of registerHex; the text must have exactly two digits for each byte of the register.
std::optional<std::uint64_t> registerValue(std::string_view hex, std::size_t size) {
  if (hex.size() != 2 * size) return std::nullopt;
  const auto bytes = decodeHex(hex);
  if (!bytes) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= std::uint64_t{static_cast<std::uint8_t>((*bytes)[i])} << (8 * i);
  return value;
}

// "ADDR,LENGTH" with both in hex and the range inside 32 bits.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseRange(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = parseHex(text.substr(0, comma));
  const auto length = parseHex(text.substr(comma + 1));
  if (!address || !length || *address > 0xFFFFFFFFU || *length > 0xFFFFFFFFU) return std::nullopt;
  return std::make_pair(static_cast<std::uint32_t>(*address), static_cast<std::uint32_t>(*length));
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, which then simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Session::Session(DebugTarget& target, const Endpoint& endpoint) : target_(target), listener_(endpoint) {}

Session::~Session() {
  if (!listener_.connected()) return;
  // The debugger learns that the run is over: the processor's end or the
  // run's.
  if (waitingForStop_) sendConsole("the run has ended\n");
  // "X06" reports an end by signal 6, "W00" a normal exit with code 0. Both this and the console
  // text need the target, so it must outlive the session.
  send(target_.debugHalted() ? "X06" : "W00");
}

// Empty while the processor may run or once it has halted for good. Otherwise the text tells a
// wait for a debugger to connect from a stop under one already there.
std::string Session::holdText() {
  if (!held_ || target_.debugHalted()) return {};
  if (!listener_.connected())
    return "held for GDB on " + listener_.address() + ":" + std::to_string(listener_.port()) + " at " +
           target_.location();
  return "stopped by the debugger at " + target_.location();
}

// Returns when virtual time reaches `until`, or earlier when the processor is still held and
// `holdWaitMs` has run out. Callers must then expect debugNow() to be short of `until`. With 0 the
// input is served once and a held processor returns at once; a negative value waits for as long as
// the hold lasts.
void Session::runUntil(TimeUs until, int holdWaitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point waitEnd = Clock::now() + std::chrono::milliseconds(std::max(holdWaitMs, 0));
  while (target_.debugNow() < until) {
    serve(0);
    // Sent once for each halt: without haltReported_, every resume after the halt could bring the
    // message again. stopped sets held_, so the loop then waits for the debugger's next word.
    if (target_.debugHalted() && waitingForStop_ && !haltReported_) {
      haltReported_ = true;
      sendConsole("the processor has stopped for good: " + target_.debugHaltReason() + "\n");
      stopped("T06");
    }
    if (held_) {
      if (holdWaitMs < 0) {
        serve(kHoldRoundMs);
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waitEnd - Clock::now()).count();
      if (left <= 0) return;
      serve(static_cast<int>(left));
      continue;
    }
    // From 0 to 2500 us the slices end at 1000, 2000 and 2500, with the socket served before each.
    const TimeUs sliceEnd = std::min(until, target_.debugNow() + kSliceUs);
    const bool step = step_;
    // Cleared before the run, since one request means one step. A step cut short by the slice's
    // end is carried on by the target at the next debugRun, without being asked again.
    step_ = false;
    if (const auto stop = target_.debugRun(sliceEnd, step)) stopped(stopReply(*stop));
  }
}

// Only the first poll may wait; the others take what has already arrived, until one comes back
// empty. A new connection is reported without bytes, so its first packet needs a further round.
void Session::serve(int timeoutMs) {
  Listener::Input input = listener_.poll(timeoutMs);
  while (input.connected || input.disconnected || !input.bytes.empty()) {
    onInput(input);
    input = listener_.poll(0);
  }
}

void Session::onInput(const Listener::Input& input) {
  if (input.connected) {
    // A debugger that comes while the run goes on finds the processor held.
    reader_ = PacketReader();
    noAck_ = false;
    held_ = true;
    // This debugger has not resumed anything yet, so no stop packet is owed. It asks with '?' and
    // gets lastStop_, here signal 5 (SIGTRAP).
    waitingForStop_ = false;
    lastStop_ = "S05";
  }
  std::vector<PacketEvent> events;
  reader_.feed(input.bytes, events);
  for (const PacketEvent& event : events) {
    switch (event.type) {
      case PacketEvent::Type::Packet:
        // The acknowledgement has to go out before the reply that onPacket may send.
        if (!noAck_) listener_.send("+");
        onPacket(event.payload);
        break;
      case PacketEvent::Type::BadChecksum:
        // '-' asks the debugger to send the packet again.
        if (!noAck_) listener_.send("-");
        break;
      case PacketEvent::Type::Overlong:
        // Its checksum was good, so it is acknowledged and answered with an error; a repeat would
        // be just as long.
        if (!noAck_) listener_.send("+");
        send(kMalformed);
        break;
      case PacketEvent::Type::Interrupt:
        // Ctrl-C counts only while the debugger waits for a running processor; at other times a
        // stop packet would answer nothing. Signal 2 is SIGINT.
        if (!held_ && waitingForStop_) stopped("T02");
        break;
      case PacketEvent::Type::Nak:
        if (!lastPacket_.empty()) listener_.send(lastPacket_);
        break;
      case PacketEvent::Type::Ack:
        break;
    }
  }
  // The second test catches a client dropped inside send, which no Input reports. A detach or kill
  // gets here too; waitingForStop_ is false by then, so held_ stays false and the run goes on.
  if (input.disconnected || !listener_.connected()) debuggerGone();
}

void Session::debuggerGone() {
  // Points left behind would stop the run for a debugger that is no longer there.
  target_.clearBreakpointsAndWatchpoints();
  // The processor stays held for the next debugger, unless it was let go.
  if (waitingForStop_) held_ = true;
  waitingForStop_ = false;
  noAck_ = false;
}

void Session::onPacket(const std::string& payload) {
  if (payload == "D" || startsWith(payload, "D;")) {
    // The reply must leave before disconnect closes the socket.
    send("OK");
    target_.clearBreakpointsAndWatchpoints();
    listener_.disconnect();
    held_ = false;
    waitingForStop_ = false;
    noAck_ = false;
    return;
  }
  if (payload == "k" || startsWith(payload, "vKill")) {
    // The protocol gives "k" no reply, while vKill expects one.
    if (payload != "k") send("OK");
    target_.clearBreakpointsAndWatchpoints();
    target_.kill("stopped by the debugger (kill) at " + target_.location());
    listener_.disconnect();
    held_ = false;
    waitingForStop_ = false;
    noAck_ = false;
    return;
  }
  if (const auto answer = reply(payload)) send(*answer);
  // Set after the reply, so this packet is still handled under the old rule and the next is the
  // first without a '+'.
  if (payload == "QStartNoAckMode") noAck_ = true;
}

// An empty optional means that nothing is sent now, because the stop packet will be the answer. An
// empty string is sent as an empty packet, which tells GDB that the request is not supported.
std::optional<std::string> Session::reply(const std::string& payload) {
  if (payload.empty()) return std::string();
  const std::string_view args = std::string_view(payload).substr(1);
  switch (payload[0]) {
    case '?':
      return lastStop_;
    case 'g':
      return payload.size() == 1 ? readRegisters() : kMalformed;
    case 'G':
      return writeRegisters(args);
    case 'p':
      return readRegister(args);
    case 'P':
      return writeRegister(args);
    case 'm':
      return readMemory(args);
    case 'M':
      return writeMemory(args);
    case 'X':
      return writeMemoryBinary(args);
    case 'Z':
      return setPoint(args, true);
    case 'z':
      return setPoint(args, false);
    case 'H':
    case 'T':
      // There is a single thread, so selecting one (H) or asking whether it is alive (T) succeeds
      // whatever its number.
      return std::string("OK");
    case 'c':
    case 's':
      if (!args.empty()) {
        const auto address = parseHex(args);
        if (!address || *address > 0xFFFFFFFFU) return std::string(kMalformed);
        // An address after the letter moves the pc first: "c8000100" continues from 0x08000100.
        target_.writeRegister(CoreRegister{CoreRegister::Kind::Pc}, *address);
      }
      return resume(payload[0] == 's' ? Resume::Step : Resume::Continue);
    default:
      break;
  }
  // PacketSize is in hex, 4000 for 16384. The reverse packets are offered only by a target with a
  // history, and GDB refuses its reverse commands without them.
  if (startsWith(payload, "qSupported"))
    return "PacketSize=" + hex32(PacketReader::kMaxPayload) +
           ";qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+;vContSupported+" +
           (target_.reversible() ? ";ReverseStep+;ReverseContinue+" : "");
  if (payload == "bs" || payload == "bc") return reverse(payload == "bs" ? Resume::Step : Resume::Continue);
  if (payload == "QStartNoAckMode") return std::string("OK");
  // Without vCont GDB steps ARM code with breakpoints of its own, which
  // cannot follow an exception return.
  if (payload == "vCont?") return std::string("vCont;c;C;s;S");
  if (startsWith(payload, "vCont;")) {
    // One thread: the first action is the one for it; a signal is ignored.
    const char action = payload[6];
    if (action == 's' || action == 'S') return resume(Resume::Step);
    if (action == 'c' || action == 'C') return resume(Resume::Continue);
    return std::string(kMalformed);
  }
  if (startsWith(payload, "qXfer:")) return transfer(std::string_view(payload).substr(6));
  // "1" says that the server attached to an existing process, so GDB detaches when it quits and
  // does not kill.
  if (payload == "qAttached") return std::string("1");
  // "OK" tells GDB that no symbol addresses are wanted.
  if (payload == "qSymbol::") return std::string("OK");
  if (startsWith(payload, "qRcmd,")) return monitor(std::string_view(payload).substr(6));
  if (startsWith(payload, "vFlash")) return flash(payload);
  // Anything else is not supported: the empty reply says so.
  return std::string();
}

// The framed packet is kept so that a '-' from the debugger can have it repeated byte for byte.
void Session::send(std::string_view payload) {
  lastPacket_ = framePacket(payload);
  listener_.send(lastPacket_);
}

void Session::sendConsole(const std::string& text) {
  // Console text travels as 'O' and hex: "hi" becomes "O6869".
  send("O" + encodeHex(text));
}

// Records the stop even when nobody waits for it, so that a later '?' reports it. Clearing
// waitingForStop_ before sending gives each resume a single stop packet.
void Session::stopped(const std::string& reply) {
  held_ = true;
  lastStop_ = reply;
  if (waitingForStop_) {
    waitingForStop_ = false;
    send(reply);
  }
}

std::optional<std::string> Session::resume(Resume how) {
  if (target_.debugHalted()) {
    // Nothing can run any more: the debugger hears that the program ended,
    // and the run goes on without it.
    held_ = false;
    waitingForStop_ = false;
    sendConsole("the processor has stopped for good: " + target_.debugHaltReason() + "\n");
    return std::string("X06");
  }
  // These flags let runUntil go on to debugRun; nothing runs inside this call.
  held_ = false;
  waitingForStop_ = true;
  step_ = how == Resume::Step;
  return std::nullopt;
}

std::string Session::reverse(Resume how) {
  // Empty: not supported, as for any packet the target cannot serve.
  if (!target_.reversible()) return {};
  if (target_.debugHalted()) {
    sendConsole("the processor has stopped for good: " + target_.debugHaltReason() + "\n");
    return "X06";
  }
  // The run back is done before the answer: GDB waits for the stop.
  step_ = false;
  Stop stop;
  try {
    stop = how == Resume::Step ? target_.reverseStep() : target_.reverseContinue();
  } catch (const std::exception& error) {
    // The hold and lastStop_ keep their values: after a failure '?' still reports the stop before
    // it.
    sendConsole(std::string("cannot go back: ") + error.what() + "\n");
    return kNoAccess;
  }
  held_ = true;
  waitingForStop_ = false;
  lastStop_ = stopReply(stop);
  return lastStop_;
}

// Signal 5 (SIGTRAP) stands for all these stops, and a breakpoint and a finished step read the
// same. A read watchpoint at 0x20000010 gives "T05rwatch:20000010;", from which GDB finds the
// watched expression.
std::string Session::stopReply(const Stop& stop) const {
  if (stop.reason == Stop::Reason::HistoryBegin) return "T05replaylog:begin;";
  if (stop.reason != Stop::Reason::Watchpoint) return "T05";
  const char* kind = stop.watchKind == WatchKind::Write  ? "watch"
                     : stop.watchKind == WatchKind::Read ? "rwatch"
                                                         : "awatch";
  return std::string("T05") + kind + ":" + hex32(stop.watchAddress) + ";";
}

// The values follow one another in number order with no separators: 24 registers of 4 bytes and 16
// of 8 make 224 bytes, or 448 digits. One register the target cannot read fails the whole reply,
// as a gap would shift those after it.
std::string Session::readRegisters() {
  std::string hex;
  for (int number = 0; number < kRegisterCount; ++number) {
    const auto value = target_.readRegister(*coreRegister(number));
    if (!value) return kNoAccess;
    hex += registerHex(*value, registerSize(number));
  }
  return hex;
}

std::string Session::writeRegisters(std::string_view hex) {
  std::size_t expected = 0;
  for (int number = 0; number < kRegisterCount; ++number) expected += 2 * registerSize(number);
  if (hex.size() != expected) return kMalformed;
  // All values are decoded before the first is written, so malformed text changes no register.
  std::vector<std::uint64_t> values;
  std::size_t at = 0;
  for (int number = 0; number < kRegisterCount; ++number) {
    const std::size_t size = registerSize(number);
    const auto value = registerValue(hex.substr(at, 2 * size), size);
    if (!value) return kMalformed;
    values.push_back(*value);
    at += 2 * size;
  }
  for (int number = 0; number < kRegisterCount; ++number)
    target_.writeRegister(*coreRegister(number), values[static_cast<std::size_t>(number)]);
  return "OK";
}

std::string Session::readRegister(std::string_view args) {
  const auto number = parseHex(args);
  // The clamp comes before the narrowing to int: 0x100000005 would otherwise turn into register 5,
  // but as 0x7FFF it has size 0 and is refused.
  if (!number || registerSize(static_cast<int>(std::min<std::uint64_t>(*number, 0x7FFF))) == 0)
    return kMalformed;
  const int index = static_cast<int>(*number);
  const auto value = target_.readRegister(*coreRegister(index));
  return value ? registerHex(*value, registerSize(index)) : kNoAccess;
}

std::string Session::writeRegister(std::string_view args) {
  // "f=00010008" sets register 15, the pc, to 0x08000100: the number is plain hex, the value
  // little-endian bytes.
  const auto equals = args.find('=');
  if (equals == std::string_view::npos) return kMalformed;
  const auto number = parseHex(args.substr(0, equals));
  if (!number || *number >= static_cast<std::uint64_t>(kRegisterCount)) return kMalformed;
  const int index = static_cast<int>(*number);
  const auto value = registerValue(args.substr(equals + 1), registerSize(index));
  if (!value) return kMalformed;
  return target_.writeRegister(*coreRegister(index), *value) ? "OK" : kNoAccess;
}

std::string Session::readMemory(std::string_view args) {
  const auto range = parseRange(args);
  // Checked before the buffer is allocated, so a request cannot ask for gigabytes.
  if (!range || range->second > kMaxMemoryRead) return kMalformed;
  std::string bytes(range->second, '\0');
  if (!target_.readMemory(range->first, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()))
    return kNoAccess;
  return encodeHex(bytes);
}

std::string Session::writeMemory(std::string_view args) {
  const auto colon = args.find(':');
  if (colon == std::string_view::npos) return kMalformed;
  const auto range = parseRange(args.substr(0, colon));
  const auto bytes = decodeHex(args.substr(colon + 1));
  // The length is stated twice, in the range and by the data, and both must agree:
  // "20000000,2:0aff" writes two bytes.
  if (!range || !bytes || bytes->size() != range->second) return kMalformed;
  if (bytes->empty()) return "OK";
  return target_.writeMemory(range->first, reinterpret_cast<const std::uint8_t*>(bytes->data()),
                             bytes->size())
             ? "OK"
             : kNoAccess;
}

std::string Session::writeMemoryBinary(std::string_view args) {
  const auto colon = args.find(':');
  if (colon == std::string_view::npos) return kMalformed;
  const auto range = parseRange(args.substr(0, colon));
  std::string bytes;
  if (!range || !unescapeBinary(args.substr(colon + 1), bytes) || bytes.size() != range->second)
    return kMalformed;
  // GDB sends an empty X packet to find out whether binary writes work; "OK" says they do, without
  // touching the target.
  if (bytes.empty()) return "OK";
  return target_.writeMemory(range->first, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
             ? "OK"
             : kNoAccess;
}

std::string Session::setPoint(std::string_view args, bool on) {
  // "TYPE,ADDR,KIND" (a breakpoint's kind is the instruction's size, a
  // watchpoint's the length watched); conditions after ';' are not kept.
  const auto semicolon = args.find(';');
  // With no semicolon this is npos, and substr keeps the whole text.
  args = args.substr(0, semicolon);
  const auto comma = args.find(',');
  // A comma at index 1 means a type of one character, which also makes args[0] valid to read.
  if (comma != 1 || args[0] < '0' || args[0] > '4') return kMalformed;
  const auto range = parseRange(args.substr(2));
  if (!range) return kMalformed;
  const char type = args[0];
  // Software (0) and hardware (1) breakpoints are set the same way, and the instruction size in
  // range->second is not passed on.
  if (type == '0' || type == '1') return target_.setBreakpoint(range->first, on) ? "OK" : kNoAccess;
  const WatchKind kind = type == '2' ? WatchKind::Write : type == '3' ? WatchKind::Read : WatchKind::Access;
  return target_.setWatchpoint(range->first, range->second, kind, on) ? "OK" : kNoAccess;
}

std::string Session::transfer(std::string_view args) {
  // "features:read:target.xml:OFFSET,LENGTH" or "memory-map:read::OFFSET,LENGTH"
  const std::string* document = nullptr;
  std::string_view range;
  if (startsWith(args, "features:read:target.xml:")) {
    document = &targetDescription();
    // 25 is the length of the prefix just matched, as 17 is for the memory map.
    range = args.substr(25);
  } else if (startsWith(args, "memory-map:read::")) {
    document = &memoryMap();
    range = args.substr(17);
  } else {
    return {};
  }
  const auto parsed = parseRange(range);
  if (!parsed) return kMalformed;
  const auto [offset, length] = *parsed;
  // An offset equal to the size is allowed and yields an empty last part; beyond it the
  // subtraction below would wrap.
  if (offset > document->size()) return kMalformed;
  // Of a 3000-byte document, a request for 2048 bytes at offset 2048 gets the last 952, marked
  // 'l'. An 'm' tells GDB to ask for more. The cap is half a payload because escaping can double
  // the text.
  const std::size_t count = std::min<std::size_t>({length, document->size() - offset, kMaxMemoryRead});
  const bool last = offset + count >= document->size();
  return (last ? "l" : "m") + escapeBinary(std::string_view(*document).substr(offset, count));
}

// The command comes in hex, and its text goes out as console packets before the final "OK" or
// error that ends it for GDB.
std::string Session::monitor(std::string_view hexCommand) {
  const auto command = decodeHex(hexCommand);
  if (!command) return kMalformed;
  if (*command == "reset") {
    target_.clearBreakpointsAndWatchpoints();
    try {
      target_.reset();
    } catch (const std::exception& error) {
      sendConsole(std::string("the board could not be powered again: ") + error.what() + "\n");
      return kNoAccess;
    }
    // The processor can halt for good anew after a reset, and that halt has to be reported too.
    haltReported_ = false;
    lastStop_ = "S05";
    sendConsole("the board is powered again; the processor is held at " + target_.location() + "\n");
    return "OK";
  }
  if (*command == "halt") {
    sendConsole("the processor is held at " + target_.location() + "\n");
    return "OK";
  }
  if (*command == "time") {
    sendConsole(target_.timeText() + "\n");
    return "OK";
  }
  if (*command == "help") {
    sendConsole(
        "monitor reset  power the board again; the processor is held at its reset vector\n"
        "monitor halt   hold the processor (it is held whenever GDB shows its prompt)\n"
        "monitor time   the virtual time and the instructions run to where the processor stands\n");
    return "OK";
  }
  sendConsole("unknown monitor command '" + *command + "' (try 'monitor help')\n");
  return kMalformed;
}

// GDB erases first, then writes, then sends vFlashDone. Each step acts on the target as it
// arrives.
std::string Session::flash(const std::string& payload) {
  const std::string_view text(payload);
  if (startsWith(text, "vFlashErase:")) {
    const auto range = parseRange(text.substr(12));
    if (!range) return kMalformed;
    // In place: the range is checked before anything is touched.
    return target_.eraseFlash(range->first, range->second) ? "OK" : kNoAccess;
  }
  if (startsWith(text, "vFlashWrite:")) {
    const std::string_view rest = text.substr(12);
    const auto colon = rest.find(':');
    const auto address = parseHex(rest.substr(0, colon));
    std::string bytes;
    // The colon is tested first because without one the address above was parsed from the whole
    // rest. The packet carries no length: the unescaped data gives it.
    if (colon == std::string_view::npos || !address || *address > 0xFFFFFFFFU ||
        !unescapeBinary(rest.substr(colon + 1), bytes))
      return kMalformed;
    return target_.writeMemory(static_cast<std::uint32_t>(*address),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
               ? "OK"
               : kNoAccess;
  }
  // The writes have already been made, so there is nothing left to commit.
  if (text == "vFlashDone") return "OK";
  return {};
}

}  // namespace gdb
