/*
 * Draws the board as SVG text and can save it to a file. boardSvg streams the panel, the digits
 * with their mode labels and then the knobs; lit and dark parts are both drawn and differ only in
 * the class "on", so the page can light them by id. dialAngle and litMarker also serve the state
 * JSON, which keeps the page's updates in line with the drawing. writeBoardSnapshot fills a
 * BoardPicture from a running board and passes it through the same drawing code.
 */
#include "BoardSvg.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "CalcView.h"
#include "KnobPositions.h"

namespace web {
namespace {

// Sizes are in the units of the viewBox, with y growing downwards. The last digit starts at 40 + 3
// x 100 = 340 and its point reaches 418.5, inside the width of 460; check such sums when changing
// a size.
constexpr double kWidth = 460;
constexpr double kHeight = 330;
constexpr double kDigitLeft = 40;
constexpr double kDigitTop = 34;
constexpr double kDigitPitch = 100;
constexpr double kDigitWidth = 58;
constexpr double kDigitHeight = 108;
constexpr double kThickness = 11;
constexpr double kGap = 2;
constexpr double kMarkerRow = 178;
constexpr double kKnobRow = 250;
constexpr double kKnobRadius = 38;
constexpr double kSweepDegrees = 270;
constexpr double kPi = 3.14159265358979323846;
constexpr const char* kMarkerNames[4] = {"bin", "dec", "hex", "menu"};

constexpr const char* kStyle =
    ".panel{fill:#1d2226}"
    ".seg{fill:#2e1515}.seg.on{fill:#ff3b2f}"
    ".dot{fill:#2e1515}.dot.on{fill:#ff3b2f}"
    ".marker{fill:#6b7680;font:14px sans-serif;text-anchor:middle}"
    ".marker.on{fill:#ffd23f;font-weight:bold}"
    ".dial{fill:#2f363c;stroke:#8a959e;stroke-width:2}"
    ".tick{stroke:#8a959e;stroke-width:2}.tick.on{stroke:#ffd23f;stroke-width:4}"
    ".pointer{stroke:#f4f4f4;stroke-width:5;stroke-linecap:round}"
    ".ticklabel{fill:#8a959e;font:12px sans-serif;text-anchor:middle}"
    ".knoblabel{fill:#c9d1d8;font:14px sans-serif;text-anchor:middle}";

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string onClass(const char* base, bool on) {
  return std::string(base) + (on ? " on" : "");
}

// A segment as a long hexagon from (x1, y1) to (x2, y2), horizontal or vertical.
std::string segmentPoints(double x1, double y1, double x2, double y2) {
  // Half the thickness, 5.5, sets how far the shoulders stand in from the tips and out from the
  // centre line. Segment a of digit 0 runs from (42, 34) to (96, 34), so its upper shoulders are
  // at (47.5, 28.5) and (90.5, 28.5).
  const double h = kThickness / 2;
  std::ostringstream points;
  auto point = [&](double x, double y) { points << number(x) << ',' << number(y) << ' '; };
  // Exact comparison of doubles works because the caller passes the same expression for both ends
  // of a horizontal segment. The start must be the left or upper end, or the shoulders would fall
  // outside the tips.
  if (y1 == y2) {
    point(x1, y1);
    point(x1 + h, y1 - h);
    point(x2 - h, y1 - h);
    point(x2, y1);
    point(x2 - h, y1 + h);
    point(x1 + h, y1 + h);
  } else {
    point(x1, y1);
    point(x1 + h, y1 + h);
    point(x1 + h, y2 - h);
    point(x1, y2);
    point(x1 - h, y2 - h);
    point(x1 - h, y1 + h);
  }
  std::string text = points.str();
  // Each point ends with a space, so the last one is dropped; six points are always written, so
  // the text is not empty.
  text.pop_back();
  return text;
}

void drawDigit(std::ostringstream& svg, int position, board::Segments segments) {
  const double x = kDigitLeft + position * kDigitPitch;
  const double y = kDigitTop;
  const double w = kDigitWidth;
  const double m = kDigitHeight / 2;
  const double b = kDigitHeight;
  struct Line {
    double x1, y1, x2, y2;
  };
  // The order is fixed: a line's index is both its bit in the segments and its letter in the id.
  // The value 0x06 has bits 1 and 2 set and lights b and c, the figure 1.
  const Line lines[7] = {
      {x + kGap, y, x + w - kGap, y},              // a
      {x + w, y + kGap, x + w, y + m - kGap},      // b
      {x + w, y + m + kGap, x + w, y + b - kGap},  // c
      {x + kGap, y + b, x + w - kGap, y + b},      // d
      {x, y + m + kGap, x, y + b - kGap},          // e
      {x, y + kGap, x, y + m - kGap},              // f
      {x + kGap, y + m, x + w - kGap, y + m},      // g
  };
  for (int bit = 0; bit < 7; ++bit) {
    const Line& line = lines[bit];
    svg << "<polygon id=\"seg-" << position << '-' << static_cast<char>('a' + bit) << "\" class=\""
        << onClass("seg", (segments & (1U << bit)) != 0) << "\" points=\""
        << segmentPoints(line.x1, line.y1, line.x2, line.y2) << "\"/>";
  }
  // The point stands in the gap to the next digit: for digit 0 its centre is at x = 112, between
  // the digit's edge at 98 and the next digit at 140.
  svg << "<circle id=\"dot-" << position << "\" class=\"" << onClass("dot", (segments & board::kSegDot) != 0)
      << "\" cx=\"" << number(x + w + 14) << "\" cy=\"" << number(y + b) << "\" r=\"6.5\"/>";
}

void drawKnob(std::ostringstream& svg, board::Knob knob, std::uint16_t raw) {
  const std::string name(board::knobName(knob));
  const double cx = knob == board::Knob::RES2 ? kWidth * 0.3 : kWidth * 0.7;
  const double cy = kKnobRow;
  // The nearest position chooses the lit tick and the label, while the pointer below follows the
  // raw reading and can stand between two ticks.
  const int position = live::knobPosition(knob, raw);
  svg << "<g id=\"knob-" << name << "\" class=\"knob\" data-cx=\"" << number(cx) << "\" data-cy=\""
      << number(cy) << "\">";
  svg << "<circle class=\"dial\" cx=\"" << number(cx) << "\" cy=\"" << number(cy) << "\" r=\""
      << number(kKnobRadius) << "\"/>";
  for (int p = 0; p < sim::knobPositionCount(knob); ++p) {
    // The reading is used without a check, so every position below the count must have one.
    const double angle = dialAngle(knob, *sim::knobPositionRaw(knob, p));
    // Each tick is drawn straight above the centre and then turned. SVG turns clockwise for
    // positive angles, as dialAngle counts them.
    const std::string rotate = "rotate(" + number(angle) + ' ' + number(cx) + ' ' + number(cy) + ")";
    svg << "<line id=\"tick-" << name << '-' << p << "\" class=\"" << onClass("tick", p == position)
        << "\" data-pos=\"" << p << "\" data-angle=\"" << number(angle) << "\" x1=\"" << number(cx)
        << "\" y1=\"" << number(cy - kKnobRadius - 3) << "\" x2=\"" << number(cx) << "\" y2=\""
        << number(cy - kKnobRadius - 11) << "\" transform=\"" << rotate << "\"/>";
    // Labels are placed by sine and cosine instead of being turned, so the numbers stay upright.
    // Angles count from straight up, hence sine for x and minus cosine for y. At -135 degrees on
    // RES2, centred at (138, 250), the label lands at (95.6, 296.4), including the 4 units that
    // lower the text's baseline.
    const double radians = angle * kPi / 180.0;
    const double labelRadius = kKnobRadius + 22;
    svg << "<text class=\"ticklabel\" x=\"" << number(cx + labelRadius * std::sin(radians)) << "\" y=\""
        << number(cy - labelRadius * std::cos(radians) + 4) << "\">" << p << "</text>";
  }
  svg << "<line id=\"pointer-" << name << "\" class=\"pointer\" x1=\"" << number(cx) << "\" y1=\""
      << number(cy) << "\" x2=\"" << number(cx) << "\" y2=\"" << number(cy - kKnobRadius + 8)
      << "\" transform=\"rotate(" << number(dialAngle(knob, raw)) << ' ' << number(cx) << ' ' << number(cy)
      << ")\"/>";
  svg << "<text id=\"label-" << name << "\" class=\"knoblabel\" x=\"" << number(cx) << "\" y=\""
      << number(cy + kKnobRadius + 26) << "\">" << name << "  pos " << position << "  raw " << raw
      << "</text>";
  svg << "</g>";
}

}  // namespace

BoardPicture powerUpPicture() {
  BoardPicture picture;
  for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
    picture.knobRaw[static_cast<std::size_t>(knob)] = *sim::knobPositionRaw(knob, 0);
  }
  return picture;
}

// Both knobs share one scale: 4095 gives -135 degrees, 0 gives +135, and 2048 points almost
// straight up.
double dialAngle(board::Knob /*knob*/, std::uint16_t raw) {
  // A high reading is position 0, on the left.
  return -kSweepDegrees / 2 + kSweepDegrees * (1.0 - static_cast<double>(raw) / 4095.0);
}

int litMarker(const board::DisplayState& display) {
  int lit = -1;
  for (int position = 0; position < 4; ++position) {
    if ((display.digits[static_cast<std::size_t>(position)] & board::kSegDot) == 0) continue;
    // A second lit point makes the mode ambiguous, so points on digits 1 and 3 give -1, just as no
    // point does.
    if (lit != -1) return -1;
    lit = position;
  }
  return lit;
}

std::string boardSvg(const BoardPicture& picture) {
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"board\" viewBox=\"0 0 " << number(kWidth) << ' '
      << number(kHeight) << "\" width=\"" << number(kWidth) << "\" height=\"" << number(kHeight) << "\">";
  svg << "<style>" << kStyle << "</style>";
  svg << "<rect class=\"panel\" x=\"0\" y=\"0\" width=\"" << number(kWidth) << "\" height=\""
      << number(kHeight) << "\" rx=\"14\"/>";
  // At most one label lights, although several points may be lit at once.
  const int marker = litMarker(picture.display);
  for (int position = 0; position < 4; ++position) {
    drawDigit(svg, position, picture.display.digits[static_cast<std::size_t>(position)]);
    svg << "<text id=\"marker-" << position << "\" class=\"" << onClass("marker", position == marker)
        << "\" x=\"" << number(kDigitLeft + position * kDigitPitch + kDigitWidth / 2) << "\" y=\""
        << number(kMarkerRow) << "\">" << kMarkerNames[position] << "</text>";
  }
  for (board::Knob knob : {board::Knob::RES2, board::Knob::RES1}) {
    drawKnob(svg, knob, picture.knobRaw[static_cast<std::size_t>(knob)]);
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace web

namespace web {

void writeBoardSnapshot(const std::string& path, const board::Board& board, board::TimeUs now) {
  BoardPicture picture;
  picture.display = board.display(now);
  for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
    picture.knobRaw[static_cast<std::size_t>(knob)] = sim::knobReading(board, knob);
  }
  // Binary mode keeps line ends as written on every platform.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << boardSvg(picture);
  file.close();
  // One test after closing covers a failed open, a failed write and a failed final flush, since
  // each leaves the stream in a failed state.
  if (!file) throw std::runtime_error(path + ": cannot write the board's picture");
}

}  // namespace web
