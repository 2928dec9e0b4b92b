/*
 * Interprets a terminal's byte stream and keeps the resulting characters in a grid of cells,
 * without colours or other attributes. feed() is a state machine over single bytes: plain
 * characters go to print(), control bytes to control(), and escape sequences through escape() to
 * csi(). The parser state lives in members, so a sequence or a UTF-8 character may be split
 * between two calls. Rows and columns count from 0 inside, while the sequences count from 1. row()
 * and text() turn the cells back into UTF-8.
 */
#include "ScreenEmulator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace testterm {

// The scroll region starts as the whole screen, with bottom_ inclusive.
ScreenEmulator::ScreenEmulator(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols), U' '), bottom_(rows - 1) {}

void ScreenEmulator::feed(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    switch (state_) {
      case State::Ground:
        // Each continuation byte adds six bits. E2 96 88 starts as 2, becomes 0x96, then 0x2588,
        // and is printed when the last byte arrives.
        if (utf8Remaining_ > 0 && (byte & 0xC0) == 0x80) {
          utf8_ = (utf8_ << 6) | (byte & 0x3F);
          if (--utf8Remaining_ == 0) print(utf8_);
        } else if (byte >= 0xF0) {
          utf8_ = byte & 0x07, utf8Remaining_ = 3;
        } else if (byte >= 0xE0) {
          utf8_ = byte & 0x0F, utf8Remaining_ = 2;
        } else if (byte >= 0xC0) {
          utf8_ = byte & 0x1F, utf8Remaining_ = 1;
        } else if (byte == 0x1B) {
          state_ = State::Escape;
        } else if (byte < 0x20 || byte == 0x7F) {
          control(static_cast<char>(byte));
        } else {
          print(byte);
        }
        break;
      case State::Escape:
        escape(static_cast<char>(byte));
        break;
      case State::Csi:
        // A byte from 0x40 to 0x7E ends the sequence and selects the action; those before it are
        // collected as parameters. ESC [ 2 ; 5 H calls csi('H') with sequence_ "2;5".
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          csi(static_cast<char>(byte));
        } else {
          sequence_ += static_cast<char>(byte);
        }
        break;
      case State::Osc:
        // The string's text is dropped; only its end matters, either BEL or ESC followed by one
        // more byte.
        if (byte == 0x07) state_ = State::Ground;
        if (byte == 0x1B) state_ = State::OscEscape;
        break;
      case State::OscEscape:
        state_ = State::Ground;  // ESC \ ends the string
        break;
      case State::Charset:
        state_ = State::Ground;  // the designated set: drawing uses no line characters
        break;
    }
  }
}

// Wrapping is deferred: a character in the last column leaves the cursor there, and only the next
// one moves to a new line. On 80 columns the 80th character stays at column 79 and the 81st lands
// at column 0 below. Without this, filling the bottom right cell would scroll the screen.
void ScreenEmulator::print(char32_t ch) {
  if (wrapPending_) {
    col_ = 0;
    lineFeed();
    wrapPending_ = false;
  }
  cell(row_, col_) = ch;
  last_ = ch;
  if (col_ == cols_ - 1) {
    wrapPending_ = true;
  } else {
    ++col_;
  }
}

void ScreenEmulator::control(char ch) {
  switch (ch) {
    case '\r':
      col_ = 0;
      wrapPending_ = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      lineFeed();
      break;
    case '\b':
      if (col_ > 0) --col_;
      wrapPending_ = false;
      break;
    case '\t':
      // Tab stops lie every eight columns: column 3 goes to 8, and column 78 of 80 stops at 79.
      col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
      break;
    default:
      break;  // bell, shift in/out
  }
}

void ScreenEmulator::escape(char ch) {
  state_ = State::Ground;
  switch (ch) {
    case '[':
      sequence_.clear();
      state_ = State::Csi;
      break;
    case ']':
      state_ = State::Osc;
      break;
    case '(':
    case ')':
    case '*':
    case '+':
      state_ = State::Charset;
      break;
    case '7':
      savedRow_ = row_, savedCol_ = col_;
      break;
    case '8':
      row_ = savedRow_, col_ = savedCol_, wrapPending_ = false;
      break;
    case 'D':
      lineFeed();
      break;
    case 'E':
      col_ = 0;
      lineFeed();
      break;
    case 'M':
      // The reverse of a line feed: at the top margin the region's contents move down instead of
      // the cursor moving up.
      if (row_ == top_) {
        scrollDown(top_, bottom_, 1);
      } else if (row_ > 0) {
        --row_;
      }
      break;
    case 'c':
      *this = ScreenEmulator(rows_, cols_);
      break;
    default:
      break;  // keypad modes and the like
  }
}

// Fields are separated by semicolons and counted from 0. With "5;10", index 1 gives 10; a field
// that is absent, empty or not numeric gives the fallback, so ";10" yields the fallback for index
// 0.
int ScreenEmulator::param(std::size_t index, int fallback) const {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = sequence_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  const std::size_t end = sequence_.find(';', start);
  const std::string text =
      sequence_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
  return std::atoi(text.c_str());
}

void ScreenEmulator::csi(char final) {
  const bool privateMode =
      !sequence_.empty() && (sequence_[0] == '?' || sequence_[0] == '>' || sequence_[0] == '=');
  if (privateMode) {
    const char marker = sequence_[0];
    // The marker has to go first, or param() would find no digit at the start of the first field.
    // The loop below then handles each listed mode until param() returns -1.
    sequence_.erase(0, 1);
    if (marker != '?' || (final != 'h' && final != 'l')) return;
    for (std::size_t i = 0;; ++i) {
      const int mode = param(i, -1);
      if (mode < 0) break;
      // Acting only on a real change keeps a repeated switch-on from overwriting the saved main
      // screen with the alternate one.
      if ((mode == 1049 || mode == 47 || mode == 1047) && alternate_ != (final == 'h')) {
        alternate_ = final == 'h';
        if (alternate_) {
          mainCells_ = cells_;
          savedRow_ = row_, savedCol_ = col_;
          std::fill(cells_.begin(), cells_.end(), U' ');
        } else {
          cells_ = mainCells_;
          row_ = savedRow_, col_ = savedCol_;
        }
      }
      if (mode == 25) cursorVisible_ = final == 'h';
    }
    return;
  }
  // A missing count and a count of 0 both mean 1. Cursor moves stop at the edges of the screen,
  // not at those of the scroll region.
  const int n = std::max(1, param(0, 1));
  wrapPending_ = false;
  switch (final) {
    case 'A':
      row_ = std::max(0, row_ - n);
      break;
    case 'B':
    case 'e':
      row_ = std::min(rows_ - 1, row_ + n);
      break;
    case 'C':
    case 'a':
      col_ = std::min(cols_ - 1, col_ + n);
      break;
    case 'D':
      col_ = std::max(0, col_ - n);
      break;
    case 'E':
      row_ = std::min(rows_ - 1, row_ + n), col_ = 0;
      break;
    case 'F':
      row_ = std::max(0, row_ - n), col_ = 0;
      break;
    case 'G':
    case '`':
      col_ = std::clamp(n - 1, 0, cols_ - 1);
      break;
    case 'd':
      row_ = std::clamp(n - 1, 0, rows_ - 1);
      break;
    case 'H':
    case 'f':
      row_ = std::clamp(std::max(1, param(0, 1)) - 1, 0, rows_ - 1);
      col_ = std::clamp(std::max(1, param(1, 1)) - 1, 0, cols_ - 1);
      break;
    case 'J': {
      // Here 0 is a mode of its own, so the parameter is read again without the minimum of 1.
      // Erasing leaves the cursor where it is.
      const int mode = param(0, 0);
      if (mode == 0) {
        eraseCells(row_, col_, cols_);
        for (int r = row_ + 1; r < rows_; ++r) eraseCells(r, 0, cols_);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) eraseCells(r, 0, cols_);
        eraseCells(row_, 0, col_ + 1);
      } else {
        for (int r = 0; r < rows_; ++r) eraseCells(r, 0, cols_);
      }
      break;
    }
    case 'K': {
      const int mode = param(0, 0);
      if (mode == 0) eraseCells(row_, col_, cols_);
      if (mode == 1) eraseCells(row_, 0, col_ + 1);
      if (mode == 2) eraseCells(row_, 0, cols_);
      break;
    }
    case 'X':
      eraseCells(row_, col_, std::min(cols_, col_ + n));
      break;
    case '@':
      // Copies from right to left so that each source cell is read before it is overwritten. With
      // the cursor at column 3 and n = 2, column 5 takes column 3's character and columns 3 and 4
      // become blank. Deleting, below, runs the other way for the same reason.
      for (int c = cols_ - 1; c >= col_; --c) cell(row_, c) = c - n >= col_ ? cell(row_, c - n) : U' ';
      break;
    case 'P':
      for (int c = col_; c < cols_; ++c) cell(row_, c) = c + n < cols_ ? cell(row_, c + n) : U' ';
      break;
    case 'L':
      // Inserting or deleting lines does nothing when the cursor is outside the scroll region;
      // inside it, rows above the cursor and below bottom_ stay put.
      if (row_ >= top_ && row_ <= bottom_) scrollDown(row_, bottom_, n);
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scrollUp(row_, bottom_, n);
      break;
    case 'S':
      scrollUp(top_, bottom_, n);
      break;
    case 'T':
      scrollDown(top_, bottom_, n);
      break;
    case 'b':
      for (int i = 0; i < n; ++i) print(last_);
      break;
    case 'r':
      // "5;20" gives rows 4 to 19. top_ is set first because it is the lower limit for bottom_,
      // which keeps the region at least one row high.
      top_ = std::clamp(std::max(1, param(0, 1)) - 1, 0, rows_ - 1);
      bottom_ = std::clamp(std::max(1, param(1, rows_)) - 1, top_, rows_ - 1);
      row_ = 0, col_ = 0;
      break;
    case 's':
      savedRow_ = row_, savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_, col_ = savedCol_;
      break;
    default:
      break;  // attributes, modes, reports
  }
}

// Keeps the column; callers that want the start of a line set col_ themselves. Only the region's
// bottom row scrolls. A cursor below the region moves down to the last screen row and then stays
// there.
void ScreenEmulator::lineFeed() {
  wrapPending_ = false;
  if (row_ == bottom_) {
    scrollUp(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

// Goes from the top so that rows are read before they are replaced; scrollDown() goes from the
// bottom. A count larger than the region blanks all of it.
void ScreenEmulator::scrollUp(int top, int bottom, int count) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = 0; c < cols_; ++c) cell(r, c) = r + count <= bottom ? cell(r + count, c) : U' ';
  }
}

void ScreenEmulator::scrollDown(int top, int bottom, int count) {
  for (int r = bottom; r >= top; --r) {
    for (int c = 0; c < cols_; ++c) cell(r, c) = r - count >= top ? cell(r - count, c) : U' ';
  }
}

// `to` is exclusive, and both ends are limited to the row, so callers may pass col_ + 1 or cols_
// unchecked.
void ScreenEmulator::eraseCells(int r, int from, int to) {
  for (int c = std::max(0, from); c < std::min(cols_, to); ++c) cell(r, c) = U' ';
}

std::string ScreenEmulator::row(int r) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    const char32_t ch = at(r, c);
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      // U+2588 becomes E2 96 88, the reverse of the decoding in feed().
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

// Trailing blanks are kept, so a search for text that spans two rows must allow for the padding
// and the newline.
std::string ScreenEmulator::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row(r) + "\n";
  return out;
}

}  // namespace testterm
