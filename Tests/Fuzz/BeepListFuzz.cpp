// The beep list of `expect beeps HZ[@MS] ...` as the parser reads it on one
// line: every accepted beep has a frequency above 0 and a length of 0 or more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "ScenarioParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line = "expect beeps ";
  for (std::size_t i = 0; i < size; ++i) {
    line += data[i] == '\n' ? ' ' : static_cast<char>(data[i]);  // one line
  }
  const auto result = scenario::parseScenario(line);
  if (const auto* parsed = std::get_if<scenario::Scenario>(&result)) {
    if (parsed->steps.size() != 1) std::abort();
    for (const auto& beep : std::get<scenario::ExpectBeeps>(parsed->steps[0].action).beeps) {
      if (!(beep.hz > 0.0) || (beep.lengthMs && !(*beep.lengthMs >= 0.0))) std::abort();
    }
  } else if (std::get<scenario::ParseError>(result).line != 1) {
    std::abort();
  }
  return 0;
}
