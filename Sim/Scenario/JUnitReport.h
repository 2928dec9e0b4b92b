// The results of a run of scenario files as JUnit XML, for CI systems: one
// test case per file, a failure or error carrying its FILE:LINE message.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ScenarioFiles.h"

namespace scenario {

// Text made safe for XML character data and attribute values: markup
// characters escaped, characters XML 1.0 cannot carry replaced by U+FFFD.
std::string xmlEscaped(std::string_view text);

// `suite` names the test suite (e.g. "calcsim run on host").
void writeJUnitReport(std::ostream& out, const std::string& suite, const std::vector<FileResult>& results);

}  // namespace scenario
