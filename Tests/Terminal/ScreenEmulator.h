// A small terminal emulator for the tests: it interprets what a full-screen
// program writes for TERM=xterm (cursor movement, erasing, scrolling, line
// editing, UTF-8 text) into a grid of characters that a test can read, the
// way a person reads the screen. Colours and attributes are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testterm {

class ScreenEmulator {
 public:
  ScreenEmulator(int rows, int cols);

  void feed(const char* data, std::size_t size);
  void feed(const std::string& data) { feed(data.data(), data.size()); }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // A row as UTF-8 text, trailing spaces kept.
  std::string row(int r) const;
  // The whole screen, rows joined with newlines.
  std::string text() const;
  char32_t at(int r, int c) const { return cells_[static_cast<std::size_t>(r * cols_ + c)]; }
  bool alternateScreen() const { return alternate_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  enum class State { Ground, Escape, Csi, Osc, OscEscape, Charset };

  void print(char32_t ch);
  void control(char ch);
  void escape(char ch);
  void csi(char final);
  void lineFeed();
  void scrollUp(int top, int bottom, int count);
  void scrollDown(int top, int bottom, int count);
  void eraseCells(int r, int from, int to);
  int param(std::size_t index, int fallback) const;
  char32_t& cell(int r, int c) { return cells_[static_cast<std::size_t>(r * cols_ + c)]; }

  int rows_;
  int cols_;
  std::vector<char32_t> cells_;
  std::vector<char32_t> mainCells_;  // the normal screen while the alternate one shows
  int row_ = 0;
  int col_ = 0;
  bool wrapPending_ = false;
  int savedRow_ = 0;
  int savedCol_ = 0;
  int top_ = 0;
  int bottom_;
  char32_t last_ = U' ';
  bool alternate_ = false;
  bool cursorVisible_ = true;

  State state_ = State::Ground;
  std::string sequence_;  // parameters of the CSI sequence being read
  char32_t utf8_ = 0;
  int utf8Remaining_ = 0;
};

}  // namespace testterm
