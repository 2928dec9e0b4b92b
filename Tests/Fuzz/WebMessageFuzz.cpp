// The browser view's message reader: any bytes from a tab are either a
// request or a refusal that says why in printable words, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ClientMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const web::ParsedMessage parsed = web::parseClientMessage(bytes);
  if (parsed.message.has_value() == !parsed.error.empty()) std::abort();
  if (parsed.error.size() > 200) std::abort();
  for (const char c : parsed.error) {
    if (c < 0x20 || c > 0x7E) std::abort();
  }
  return 0;
}
