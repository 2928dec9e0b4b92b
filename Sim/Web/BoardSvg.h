// The board as a picture (SVG): the four seven-segment digits with their
// points and the modes the points stand for, and the two knobs with their
// positions. The page shows this picture and lights its parts by their ids;
// a snapshot writes it lit as the board stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Board.h"
#include "BoardTypes.h"

namespace web {

struct BoardPicture {
  board::DisplayState display;
  std::array<std::uint16_t, 2> knobRaw{};  // by board::Knob
};

// The board at power-up: every digit dark, both knobs at position 0.
BoardPicture powerUpPicture();

// Where a knob's pointer stands, in degrees clockwise from straight up:
// the full reading range sweeps 270 degrees, position 0 on the left.
double dialAngle(board::Knob knob, std::uint16_t raw);

// The digit whose point is the only one lit (the mode marker), or -1.
int litMarker(const board::DisplayState& display);

// The whole picture as a standalone SVG document (with its own styles).
// Ids: seg-D-a .. seg-D-g and dot-D for digit D (0 = left), marker-D,
// knob-NAME, pointer-NAME, tick-NAME-P (data-angle), label-NAME; lit parts
// carry the class "on".
std::string boardSvg(const BoardPicture& picture);

}  // namespace web

namespace web {

// Writes the board's picture at `now` to `path`; throws std::runtime_error
// naming the file when it cannot.
void writeBoardSnapshot(const std::string& path, const board::Board& board, board::TimeUs now);

}  // namespace web
