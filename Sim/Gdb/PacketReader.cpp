/*
 * Cuts a byte stream into protocol events with a state machine that keeps its place between calls,
 * so a packet may arrive split over several reads. The free functions do the outgoing half:
 * framing a payload with its checksum, and escaping binary data both ways.
 */
#include "PacketReader.h"

#include <cstdio>

namespace gdb {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void PacketReader::feed(std::string_view bytes, std::vector<PacketEvent>& events) {
  for (const char c : bytes) {
    switch (state_) {
      case State::Idle:
        if (c == '$') {
          state_ = State::Payload;
          payload_.clear();
          sum_ = 0;
          overlong_ = false;
        } else if (c == '\x03') {
          events.push_back({PacketEvent::Type::Interrupt, {}});
        } else if (c == '+') {
          events.push_back({PacketEvent::Type::Ack, {}});
        } else if (c == '-') {
          events.push_back({PacketEvent::Type::Nak, {}});
        }
        break;
      case State::Payload:
        if (c == '#') {
          state_ = State::Checksum1;
        } else if (c == '$') {
          payload_.clear();
          sum_ = 0;
          overlong_ = false;
        } else {
          // The sum covers the bytes as sent, escapes included, and goes on past the size limit,
          // so an overlong packet still has its checksum verified.
          sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(c));
          if (payload_.size() < kMaxPayload) {
            payload_.push_back(c);
          } else {
            overlong_ = true;
          }
        }
        break;
      case State::Checksum1:
        checksumValid_ = hexValue(c) >= 0;
        // High digit first: '9' gives 0x90, and a following 'a' completes 0x9a.
        checksum_ = checksumValid_ ? hexValue(c) << 4 : 0;
        state_ = State::Checksum2;
        break;
      case State::Checksum2: {
        state_ = State::Idle;
        const bool valid = checksumValid_ && hexValue(c) >= 0 && (checksum_ | hexValue(c)) == sum_;
        if (!valid) {
          events.push_back({PacketEvent::Type::BadChecksum, {}});
        } else if (overlong_) {
          events.push_back({PacketEvent::Type::Overlong, {}});
        } else {
          events.push_back({PacketEvent::Type::Packet, payload_});
        }
        payload_.clear();
        break;
      }
    }
  }
}

// The checksum is the byte sum modulo 256: "OK" is 0x4f + 0x4b = 0x9a, framed as "$OK#9a".
std::string framePacket(std::string_view payload) {
  std::uint8_t sum = 0;
  for (const char c : payload) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum);
  std::string packet;
  packet.reserve(payload.size() + 4);
  packet += '$';
  packet += payload;
  packet += tail;
  return packet;
}

std::string escapeBinary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    // '*' marks run-length encoding in replies, so it is escaped too. '#' (0x23) becomes '}' and
    // 0x03.
    if (c == '#' || c == '$' || c == '}' || c == '*') {
      out += '}';
      out += static_cast<char>(c ^ 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

bool unescapeBinary(std::string_view data, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '}') {
      // An escape with no byte after it is a cut packet; `out` then holds what was decoded so far.
      if (++i == data.size()) return false;
      out += static_cast<char>(data[i] ^ 0x20);
    } else {
      out += data[i];
    }
  }
  return true;
}

}  // namespace gdb
