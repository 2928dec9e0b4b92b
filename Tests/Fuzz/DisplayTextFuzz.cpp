// The display text of `expect display "TEXT"`: a text is four digits with
// their points or a refusal; an accepted one reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "DisplayText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = scenario::parseDisplayText(text);
  if (const auto* state = std::get_if<board::DisplayState>(&parsed)) {
    // What describeDisplay names must parse to the same segments.
    const auto again = scenario::parseDisplayText(scenario::describeDisplay(*state));
    const auto* same = std::get_if<board::DisplayState>(&again);
    if (same == nullptr || !(*same == *state)) std::abort();
  } else {
    for (const char c : std::get<std::string>(parsed)) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
  }
  return 0;
}
