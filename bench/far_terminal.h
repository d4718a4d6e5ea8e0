// The player's screen at the far end of a link, as far as the game's
// pictures go: every cell's glyph and colours, from the bytes that have
// arrived. Two of them fed different byte streams show the same picture
// when their cells are equal. Sequences it does not know are counted, so a
// comparison that could not be trusted says so.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Bytes pass one at a time through a small state machine: printable ones become cells in a grid,
// and control sequences move the cursor, change the pen or shift cells. The state, the collected
// parameters and a half-read UTF-8 glyph outlive a call of Feed, so a stream may be cut anywhere
// between reads. Rows and columns count from 1, and the pen gives each new glyph its colours and
// flags. Comparing two terminals normalises their cells first and ignores cursor and pen.
class FarTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    // -1 is the default colour, 100 to 115 the sixteen basic ones, 1000 and up a palette index,
    // 0x1000000 and up direct RGB. The ranges never meet, so SGR 31 (101) and 38;5;1 (1001) count
    // as different.
    int fg = -1, bg = -1;
    uint8_t flags = 0;  // 1 bold, 2 reverse, 4 blink, 8 line drawing
    bool operator==(const Cell&) const = default;
  };

  FarTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

  void Feed(std::string_view bytes) {
    for (char ch : bytes) Step(static_cast<uint8_t>(ch));
  }
  // Goes up for unhandled escapes, CSI finals and SGR numbers; CSI sequences with a private prefix
  // are ignored without counting.
  int unknown = 0;  // sequences not understood
  // Cells that differ from o's.
  int Differences(const FarTerminal& o) const {
    int n = 0;
    // Both terminals must have the same size, as one index runs through both grids.
    for (size_t i = 0; i < cells_.size(); ++i) n += Seen(cells_[i]) == Seen(o.cells_[i]) ? 0 : 1;
    return n;
  }

 private:
  enum class State { Ground, Esc, Csi, Charset, String, StringEsc };

  // What the player sees of a cell: reverse shows the two colours swapped,
  // so a cell sent either way looks the same, and a blank shows only its
  // background.
  static Cell Seen(Cell c) {
    constexpr int kDefaultFg = -1;
    // Unlike the default foreground, so that default colours in reverse do not compare equal to
    // default colours as they are.
    constexpr int kDefaultBg = -2;
    const int fg = c.fg == -1 ? kDefaultFg : c.fg;
    const int bg = c.bg == -1 ? kDefaultBg : c.bg;
    const bool reverse = (c.flags & 2) != 0;
    c.fg = reverse ? bg : fg;
    c.bg = reverse ? fg : bg;
    c.flags &= static_cast<uint8_t>(~2);
    // This comes after the swap, so a reversed blank keeps its former foreground as the background
    // the player sees.
    if (c.glyph == U' ') {
      c.fg = kDefaultFg;
      c.flags = 0;
    }
    return c;
  }

  Cell& At(int r, int c) { return cells_[static_cast<size_t>((r - 1) * cols_ + (c - 1))]; }
  // Also ends a pending wrap: with 80 columns, a move up from column 81 leaves the cursor in
  // column 80.
  void Clamp() {
    row_ = std::clamp(row_, 1, rows_);
    col_ = std::clamp(col_, 1, cols_);
  }

  void Put(char32_t g) {
    if (col_ > cols_) {  // a wrap the terminal does on the next glyph
      col_ = 1;
      if (row_ < bottom_) ++row_;
    }
    Cell c = pen_;
    c.glyph = g;
    if (lineDrawing_) c.flags |= 8;
    At(row_, col_) = c;
    // May leave col_ at cols_ + 1, which marks a wrap still to come; the next glyph carries it
    // out, while CR cancels it.
    ++col_;
  }

  void Step(uint8_t b) {
    switch (state_) {
      case State::Ground:
        if (utf8Left_ > 0 && (b & 0xC0) == 0x80) {
          code_ = (code_ << 6) | (b & 0x3F);
          if (--utf8Left_ == 0) Put(code_);
          return;
        }
        // Any other byte drops an unfinished glyph and is then handled in its own right.
        utf8Left_ = 0;
        if (b == 0x1B) {
          state_ = State::Esc;
        } else if (b == '\r') {
          col_ = 1;
        } else if (b == '\n') {
          if (row_ < rows_) ++row_;
        } else if (b == '\b') {
          col_ = std::max(1, col_ - 1);
        } else if (b >= 0xC0) {
          // The lead byte tells how many bytes follow and which of its bits count: E2 96 88 starts
          // with code 2 and two to come, then gives 0x96 and 0x2588.
          utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
          code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
        } else if (b >= 0x20 && b < 0x7F) {
          Put(b);
        }
        return;
      case State::Esc:
        if (b == '[') {
          state_ = State::Csi;
          params_.clear();
        } else if (b == '(') {
          state_ = State::Charset;
        } else if (b == ']' || b == '_' || b == 'P') {
          state_ = State::String;
        } else {
          ++unknown;
          state_ = State::Ground;
        }
        return;
      case State::Charset:
        // The glyph itself is not translated: a line drawing q stays q with flag 8, so it differs
        // from a plain q.
        lineDrawing_ = b == '0';
        state_ = State::Ground;
        return;
      case State::String:
        if (b == 0x07) state_ = State::Ground;
        if (b == 0x1B) state_ = State::StringEsc;
        return;
      // Only ESC and a backslash end the string here; after any other byte its content goes on
      // being skipped.
      case State::StringEsc: state_ = b == '\\' ? State::Ground : State::String; return;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          Csi(static_cast<char>(b));
          state_ = State::Ground;
        } else {
          params_.push_back(static_cast<char>(b));
        }
        return;
    }
  }

  // An empty place gives -1, so "12;;3" becomes 12, -1, 3. There is always at least one number,
  // which lets callers read n[0] unchecked.
  std::vector<int> Numbers() const {
    std::vector<int> out;
    int v = -1;
    for (char c : params_) {
      if (c >= '0' && c <= '9') {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      } else if (c == ';' || c == ':') {
        out.push_back(v);
        v = -1;
      }
    }
    out.push_back(v);
    return out;
  }

  // Both ends are included, and from > to erases nothing. Blanks take the pen's background but
  // none of its other attributes.
  void Erase(int r, int from, int to) {
    for (int c = from; c <= to; ++c) {
      Cell blank;
      blank.bg = pen_.bg;
      At(r, c) = blank;
    }
  }

  void Scroll(int top, int bottom, int n) {  // n > 0: up
    for (int k = 0; k < std::abs(n); ++k) {
      if (n > 0) {
        // Rows are copied in the direction of the scroll, so each is read before it is
        // overwritten; the other branch runs the opposite way for the same reason.
        for (int r = top; r < bottom; ++r) std::copy_n(&At(r + 1, 1), cols_, &At(r, 1));
        Erase(bottom, 1, cols_);
      } else {
        for (int r = bottom; r > top; --r) std::copy_n(&At(r - 1, 1), cols_, &At(r, 1));
        Erase(top, 1, cols_);
      }
    }
  }

  void Csi(char final) {
    if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) return;  // modes
    const std::vector<int> n = Numbers();
    // Zero counts as missing, so CSI 0 C moves one column just as CSI C does.
    const auto arg = [&](size_t i, int dflt) { return i < n.size() && n[i] > 0 ? n[i] : dflt; };
    switch (final) {
      // clang-format off
      case 'H': case 'f': row_ = arg(0, 1); col_ = arg(1, 1); Clamp(); return;
      case 'G': case '`': col_ = arg(0, 1); Clamp(); return;
      case 'd': row_ = arg(0, 1); Clamp(); return;
      case 'A': row_ -= arg(0, 1); Clamp(); return;
      case 'B': row_ += arg(0, 1); Clamp(); return;
      case 'C': col_ += arg(0, 1); Clamp(); return;
      case 'D': col_ -= arg(0, 1); Clamp(); return;
      case 'X': Erase(row_, col_, std::min(cols_, col_ + arg(0, 1) - 1)); return;
      // clang-format on
      case 'K': {
        // Read without arg, since 0 is a mode of its own here: from the cursor to the end. A
        // missing number becomes 0 too.
        const int mode = std::max(0, n[0]);
        Erase(row_, mode == 0 ? col_ : 1, mode == 1 ? col_ : cols_);
        return;
      }
      case 'J': {
        const int mode = std::max(0, n[0]);
        if (mode == 2 || mode == 3) {
          for (int r = 1; r <= rows_; ++r) Erase(r, 1, cols_);
        } else if (mode == 0) {
          Erase(row_, col_, cols_);
          for (int r = row_ + 1; r <= rows_; ++r) Erase(r, 1, cols_);
        } else {
          for (int r = 1; r < row_; ++r) Erase(r, 1, cols_);
          Erase(row_, 1, col_);
        }
        return;
      }
      case 'r':
        top_ = arg(0, 1);
        bottom_ = arg(1, rows_);
        row_ = 1;
        col_ = 1;
        return;
      case 'S': Scroll(top_, bottom_, arg(0, 1)); return;
      case 'T': Scroll(top_, bottom_, -arg(0, 1)); return;
      case 'L':
        // Inserting lines is a downward scroll of the part from the cursor's row to the bottom
        // margin; outside the margins nothing happens.
        if (row_ >= top_ && row_ <= bottom_) Scroll(row_, bottom_, -arg(0, 1));
        return;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) Scroll(row_, bottom_, arg(0, 1));
        return;
      case '@':
      case 'P': {
        // Limited to the cells left in the row: at column 78 of 80, a request for 5 becomes 3.
        const int k = std::min(arg(0, 1), cols_ - col_ + 1);
        Cell* line = &At(row_, 1);
        if (final == '@') {
          // Source and target overlap, so the shift to the right has to copy from the end.
          std::copy_backward(line + col_ - 1, line + cols_ - k, line + cols_);
          Erase(row_, col_, col_ + k - 1);
        } else {
          std::copy(line + col_ - 1 + k, line + cols_, line + col_ - 1);
          Erase(row_, cols_ - k + 1, cols_);
        }
        return;
      }
      case 'm': Sgr(n); return;
      case 'n':
      case 'c':
      case 't':
      case 'q':
      case 'l':
      case 'h': return;  // questions, windows, cursor style, modes
      default: ++unknown; return;
    }
  }

  void Sgr(const std::vector<int>& n) {
    for (size_t k = 0; k < n.size(); ++k) {
      // An empty parameter counts as 0, so a bare CSI m resets the pen.
      const int v = std::max(0, n[k]);
      if (v == 0)
        pen_ = Cell{};
      else if (v == 1)
        pen_.flags |= 1;
      else if (v == 22)
        pen_.flags &= ~1;
      else if (v == 7)
        pen_.flags |= 2;
      else if (v == 27)
        pen_.flags &= ~2;
      else if (v == 5)
        pen_.flags |= 4;
      else if (v == 25)
        pen_.flags &= ~4;
      else if (v >= 30 && v <= 37)
        pen_.fg = 100 + v - 30;
      else if (v >= 90 && v <= 97)
        pen_.fg = 108 + v - 90;
      else if (v >= 40 && v <= 47)
        pen_.bg = 100 + v - 40;
      else if (v >= 100 && v <= 107)
        pen_.bg = 108 + v - 100;
      else if (v == 39)
        pen_.fg = -1;
      else if (v == 49)
        pen_.bg = -1;
      else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = 1000 + n[k + 2];
        // Steps over the colour's own numbers; otherwise the 7 of 38;5;7 would also switch reverse
        // on.
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
        (v == 38 ? pen_.fg : pen_.bg) = 0x1000000 + (n[k + 2] << 16) + (n[k + 3] << 8) + n[k + 4];
        k += 4;
      } else {
        ++unknown;
      }
    }
  }

  int rows_, cols_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 1, col_ = 1;
  // Takes its start value from rows_, which must therefore stay declared before it.
  int top_ = 1, bottom_ = rows_;
  bool lineDrawing_ = false;
  State state_ = State::Ground;
  std::string params_;
  int utf8Left_ = 0;
  char32_t code_ = 0;
};

}  // namespace bench
