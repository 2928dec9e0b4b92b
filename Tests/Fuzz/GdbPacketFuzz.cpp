// The GDB server's byte layer: whatever arrives, in whatever pieces, gives
// bounded packets and never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "PacketReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the connection cuts the rest into reads.
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  gdb::PacketReader reader;
  std::vector<gdb::PacketEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece), events);

  for (const gdb::PacketEvent& event : events) {
    if (event.payload.size() > gdb::PacketReader::kMaxPayload) std::abort();
    if (event.type != gdb::PacketEvent::Type::Packet) continue;
    // Binary data read back from a packet survives a round trip through a reply.
    std::string plain;
    if (!gdb::unescapeBinary(event.payload, plain)) continue;
    std::string again;
    if (!gdb::unescapeBinary(gdb::escapeBinary(plain), again) || again != plain) std::abort();
  }
  return 0;
}
