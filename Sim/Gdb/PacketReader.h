// The byte layer of the GDB remote serial protocol: splits what arrives on
// the connection into packets ($payload#checksum), acknowledgements (+ -)
// and interrupts (Ctrl-C). A pure function of the bytes fed in, with a
// bounded buffer: anything may arrive, nothing breaks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gdb {

struct PacketEvent {
  enum class Type {
    Packet,       // a whole packet with a good checksum: `payload`
    BadChecksum,  // a packet whose checksum does not match (or is not hex)
    Overlong,     // a packet longer than kMaxPayload, dropped
    Interrupt,    // Ctrl-C (0x03) between packets
    Ack,          // '+'
    Nak,          // '-'
  };
  Type type;
  std::string payload;
};

class PacketReader {
 public:
  // The largest payload accepted (advertised to GDB as PacketSize).
  static constexpr std::size_t kMaxPayload = 16384;

  // Reads `bytes`, appending what they complete to `events`. A '$' inside a
  // packet starts a new one (the first was cut short); other bytes between
  // packets are ignored.
  void feed(std::string_view bytes, std::vector<PacketEvent>& events);

 private:
  enum class State { Idle, Payload, Checksum1, Checksum2 };
  State state_ = State::Idle;
  std::string payload_;
  std::uint8_t sum_ = 0;
  int checksum_ = 0;
  bool overlong_ = false;
  bool checksumValid_ = true;
};

// The packet as sent: "$payload#xx".
std::string framePacket(std::string_view payload);
// Binary data in a reply ('#', '$', '}' and '*' escaped with '}').
std::string escapeBinary(std::string_view data);
// The reverse, for binary data in a packet; false when it ends in '}'.
bool unescapeBinary(std::string_view data, std::string& out);

}  // namespace gdb
