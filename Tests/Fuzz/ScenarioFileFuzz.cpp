// Whole scenario files: any bytes are either a scenario or a refusal with
// its line, never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "ScenarioParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = scenario::parseScenario(text);
  if (const auto* error = std::get_if<scenario::ParseError>(&result)) {
    // A refusal names a line of the file and says something printable.
    if (error->line < 1 || error->message.empty()) std::abort();
    for (const char c : error->message) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
  }
  return 0;
}
