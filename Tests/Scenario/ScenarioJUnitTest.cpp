// The JUnit report of a run of scenario files: one test case per file, the
// failure with its FILE:LINE message, and text that stays well-formed XML
// whatever the file names and messages hold.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "JUnitReport.h"

namespace {

using scenario::FileResult;

// Collects the XML in a string, with a fixed suite name, so that the tests can compare it whole or
// search it.
std::string report(const std::vector<FileResult>& results) {
  std::ostringstream out;
  scenario::writeJUnitReport(out, "calcsim run on host", results);
  return out.str();
}

TEST(ScenarioJUnit, OneTestCasePerFileWithItsOutcome) {
  // The results' last values add up to the suite's time: 1.5 + 0.25 + 0.0 = 1.750, written with
  // three decimals. A line of 0 means no line: neither a line attribute nor a ":0" in the message
  // appears.
  FileResult passed{"a.scn", scenario::kPassed, 0, "", true, false, 1.5};
  FileResult failed{
      "b.scn", scenario::kFailed, 7, "expected display \"0.001\", got \"0.000\" at t=900 ms", true, false,
      0.25};
  // A board that could not run counts as an error, not as a failure, which is kept for
  // expectations that did not hold.
  FileResult notRun{"c.scn", scenario::kNotRun, 0, "the board could not be run: no firmware", true, false,
                    0.0};
  const std::string xml = report({passed, failed, notRun});
  // Comparing the whole text also pins the order of the attributes and the indentation.
  EXPECT_EQ(
      xml,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites tests=\"3\" failures=\"1\" errors=\"1\" skipped=\"0\" time=\"1.750\">\n"
      "  <testsuite name=\"calcsim run on host\" tests=\"3\" failures=\"1\" errors=\"1\" skipped=\"0\" "
      "time=\"1.750\">\n"
      "    <testcase classname=\"scenario\" name=\"a.scn\" file=\"a.scn\" time=\"1.500\"/>\n"
      "    <testcase classname=\"scenario\" name=\"b.scn\" file=\"b.scn\" line=\"7\" time=\"0.250\">\n"
      "      <failure message=\"b.scn:7: expected display &quot;0.001&quot;, got &quot;0.000&quot; at "
      "t=900 ms\" type=\"expectation\">b.scn:7: expected display &quot;0.001&quot;, got "
      "&quot;0.000&quot; at t=900 ms</failure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"scenario\" name=\"c.scn\" file=\"c.scn\" time=\"0.000\">\n"
      "      <error message=\"c.scn: the board could not be run: no firmware\" type=\"not-run\">c.scn: the "
      "board could not be run: no firmware</error>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

TEST(ScenarioJUnit, MalformedAndSkippedFiles) {
  // Both results carry kRefused; the flag before the time tells them apart. Set, it makes the file
  // skipped; clear, the file counts as an error of type malformed.
  FileResult malformed{"m.scn", scenario::kRefused, 3, "unknown command 'jump'", false, false, 0.0};
  FileResult skipped{"s.scn", scenario::kRefused, 0, "not run: another file was refused", false, true, 0.0};
  const std::string xml = report({malformed, skipped});
  EXPECT_NE(xml.find("failures=\"0\" errors=\"1\" skipped=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<error message=\"m.scn:3: unknown command &apos;jump&apos;\" type=\"malformed\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<skipped message=\"s.scn: not run: another file was refused\"/>"), std::string::npos)
      << xml;
}

TEST(ScenarioJUnit, EscapesWhatXmlCannotCarryAsIs) {
  struct Case {
    std::string text;
    // The expected text is split after a replacement character where "bell" follows: b and e are
    // hex digits and would otherwise be read as part of the \xBD escape.
    std::string escaped;
  };
  // Tab, line feed and return become numeric references, since an XML parser turns the bare
  // characters into spaces inside an attribute. NUL and bell are not allowed in XML 1.0 even as
  // references, so U+FFFD (EF BF BD) takes their place. Bytes that are not valid UTF-8 are
  // replaced one by one: the encoded surrogate ED A0 80 gives three replacements, the overlong C0
  // AF two. The NUL case passes its length, 9, or the string would end at the NUL.
  const Case cases[] = {
      {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
      {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
      {std::string("nul\0bell\a", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x99\xAA", "caf\xC3\xA9 \xE2\x99\xAA"},  // UTF-8 stays
      {"bad \xC3 \xFF \xED\xA0\x80",
       "bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                // overlong
  };
  for (const Case& c : cases) EXPECT_EQ(scenario::xmlEscaped(c.text), c.escaped) << c.text;
}

}  // namespace
