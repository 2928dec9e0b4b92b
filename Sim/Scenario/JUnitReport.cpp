/*
 * Turns the results of a run into one XML document, with a test suite that holds a test case per
 * result. A first pass over the results adds up the counts and the time, because the opening tags
 * carry them; a second pass writes the cases. Paths, messages and the suite name go through the
 * escaper, which also replaces malformed UTF-8, so that odd bytes in them cannot break the
 * document.
 */
#include "JUnitReport.h"

#include <cstdio>

namespace scenario {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  // The lead byte fixes the length and the smallest code that needs it. C0, C1 and F5 to FF are in
  // no range, as they cannot start a well-formed sequence; a stray continuation byte gets 0 here
  // too.
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07U;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; the check also keeps the loop below
  // inside the text.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0U) != 0x80U) return 0;
    code = (code << 6U) | (next & 0x3FU);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool nonCharacter = code == 0xFFFE || code == 0xFFFF;
  // A code below min was written longer than needed: E0 80 AF decodes to 0x2F, which is under
  // 0x800. Surrogates, FFFE and FFFF are refused because XML 1.0 does not allow them as
  // characters.
  if (code < min || code > 0x10FFFF || surrogate || nonCharacter) return 0;
  return length;
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

std::string xmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      if (length == 0) {
        escaped += kReplacement;
        // Only one byte is skipped, so a valid character right after a broken lead byte is still
        // read as itself.
        ++i;
      } else {
        escaped.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      // Tab, newline and carriage return are written as character references because an XML parser
      // turns the bare characters into spaces inside an attribute value.
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          escaped += byte == 0x7F ? "&#127;" : kReplacement;
        } else {
          escaped += c;
        }
    }
    ++i;
  }
  return escaped;
}

void writeJUnitReport(std::ostream& out, const std::string& suite, const std::vector<FileResult>& results) {
  int failures = 0;
  int errors = 0;
  int skipped = 0;
  double total = 0.0;
  for (const FileResult& result : results) {
    failures += result.code == kFailed ? 1 : 0;
    // A skipped file has the code kRefused as well; leaving it out here keeps it from being
    // counted both as an error and as skipped.
    errors += result.code != kPassed && result.code != kFailed && !result.skipped ? 1 : 0;
    skipped += result.skipped ? 1 : 0;
    total += result.wallSeconds;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites tests=\"" << results.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
      << "\" skipped=\"" << skipped << "\" time=\"" << seconds(total) << "\">\n"
      << "  <testsuite name=\"" << xmlEscaped(suite) << "\" tests=\"" << results.size() << "\" failures=\""
      << failures << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\" time=\"" << seconds(total)
      << "\">\n";
  for (const FileResult& result : results) {
    const std::string path = xmlEscaped(result.path);
    out << "    <testcase classname=\"scenario\" name=\"" << path << "\" file=\"" << path << "\"";
    if (result.line > 0) out << " line=\"" << result.line << "\"";
    out << " time=\"" << seconds(result.wallSeconds) << "\"";
    if (result.code == kPassed) {
      out << "/>\n";
      continue;
    }
    // With no line number the message starts with the path alone, not with ":0".
    const std::string where = result.line > 0 ? result.path + ":" + std::to_string(result.line) : result.path;
    const std::string message = xmlEscaped(where + ": " + result.message);
    out << ">\n";
    if (result.skipped) {
      out << "      <skipped message=\"" << message << "\"/>\n";
    } else {
      const char* element = result.code == kFailed ? "failure" : "error";
      const char* type = result.code == kFailed    ? "expectation"
                         : result.code == kRefused ? "malformed"
                                                   : "not-run";
      out << "      <" << element << " message=\"" << message << "\" type=\"" << type << "\">" << message
          << "</" << element << ">\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace scenario
