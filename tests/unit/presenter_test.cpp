#include "platform/vt/presenter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "game/session.h"
#include "platform/screen/cp437.h"
#include "platform/screen/transitions.h"
#include "platform/terminal/terminfo.h"
#include "screens/title_art.h"
#include "support/fixture.h"
#include "support/presenting_platform.h"
#include "ui/attributes.h"
#include "ui/dice_faces.h"
#include "ui/state.h"

namespace dd {
namespace {

// A small terminal that understands what the presenter may send, so tests
// can compare the picture it ends up showing instead of the bytes.
class FakeTerminal {
 public:
  // Colours from different kinds of sequence get separate number ranges, so they cannot be taken
  // for one another: 0 to 15 are palette entries, 100 to 115 ANSI colours, 1000 and up 256-colour
  // entries, -1 the default and -9 an uncovered cell.
  struct Cell {
    char32_t glyph = U' ';
    int fg = -1;  // palette index; -1 the terminal's default
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool lineDrawing = false;
  };

  FakeTerminal(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        col_ = 1;
        ++i;
      } else if (b == '\n') {
        EXPECT_FALSE(marginsMode_) << "a line feed within left and right margins";
        if (row_ == bottom_) {
          Scroll(1);
        } else {
          row_ = std::min(row_ + 1, rows_);
        }
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
        i = Glyph(bytes, i);
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))]; }
  // As a terminal resizes: the pen stays as it was (reverse video too),
  // what fits of the cells stays, and the rest shows what was never sent.
  void Resize(int rows, int cols) {
    std::vector<Cell> cells(static_cast<size_t>(rows * cols), Uncovered());
    for (int r = 1; r <= std::min(rows, rows_); ++r) {
      for (int c = 1; c <= std::min(cols, cols_); ++c) cells[static_cast<size_t>((r - 1) * cols + (c - 1))] = At(r, c);
    }
    cells_ = std::move(cells);
    rows_ = rows;
    cols_ = cols;
    top_ = 1;
    bottom_ = rows;
    left_ = 1;
    right_ = cols;
    row_ = std::min(row_, rows);
    col_ = std::min(col_, cols);
  }
  bool reversePen() const { return pen_.reverse; }
  bool cursorVisible = true;
  bool lineDrawing = false;
  int cursorStyle = 0;
  int row() const { return row_; }
  int col() const { return col_; }
  int wrapsRelied = 0;   // glyphs written past the right edge
  int shifts = 0;        // ICH and DCH sequences
  int scrolls = 0;       // lines scrolled within a region
  int blockScrolls = 0;  // of them, within left and right margins too
  int glyphsWritten = 0;

  // What a terminal fills in where a row shifts or scrolls: a blank in a
  // colour that depends on the terminal, so a picture that shows it drew on
  // something it never sent.
  static Cell Uncovered() { return Cell{.glyph = U'?', .fg = -9, .bg = -9}; }

 private:
  size_t Escape(const std::string& s, size_t i) {
    EXPECT_LT(i + 1, s.size());
    if (i + 2 < s.size() && s[i + 1] == '(') {
      // G0 designation: the line-drawing set or ASCII.
      EXPECT_TRUE(s[i + 2] == '0' || s[i + 2] == 'B');
      lineDrawing = s[i + 2] == '0';
      return i + 3;
    }
    if (s[i + 1] == 'M') {
      EXPECT_FALSE(marginsMode_) << "a reverse index within left and right margins";
      // Reverse index: at the region's top it scrolls the region down.
      if (row_ == top_) {
        Scroll(-1);
      } else {
        row_ = std::max(row_ - 1, 1);
      }
      return i + 2;
    }
    EXPECT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
    size_t j = i + 2;
    std::string params;
    while (j < s.size() && (static_cast<uint8_t>(s[j]) < 0x40 || static_cast<uint8_t>(s[j]) > 0x7E)) {
      params.push_back(s[j]);
      ++j;
    }
    EXPECT_LT(j, s.size()) << "unterminated sequence";
    if (j >= s.size()) return s.size();
    Csi(params, s[j]);
    return j + 1;
  }

  // Splits parameters at the semicolons. An empty field becomes -1, so that each caller can apply
  // its own default: "5;" gives {5, -1} and "" gives {-1}. The result has at least one entry, so
  // n[0] can be read without a check.
  static std::vector<int> Numbers(const std::string& p) {
    std::vector<int> out;
    int v = -1;
    for (char c : p) {
      if (c >= '0' && c <= '9') {
        // For "48" v goes from -1 to 4 and then to 4 * 10 + 8 = 48.
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      } else if (c == ';') {
        out.push_back(v);
        v = -1;
      }
    }
    out.push_back(v);
    return out;
  }

  // Finds the palette entry with exactly these parts. A colour outside the palette fails the test
  // and gives -2, which matches no page colour, so the cell comparison fails as well.
  static int PaletteIndex(int r, int g, int b) {
    for (int i = 0; i < 16; ++i) {
      if (kTextPalette[i].r == r && kTextPalette[i].g == g && kTextPalette[i].b == b) return i;
    }
    ADD_FAILURE() << "colour outside the text palette";
    return -2;
  }

  // Applies the parameters from left to right to the pen, which later glyphs copy. An extended
  // colour takes several numbers, so k is moved past them; otherwise the 5 in 38;5;227 would be
  // read as blink.
  void Sgr(const std::string& params) {
    const std::vector<int> n = Numbers(params);
    for (size_t k = 0; k < n.size(); ++k) {
      // An empty parameter counts as 0, so "\x1b[m" resets the pen just as "\x1b[0m" does.
      const int v = n[k] < 0 ? 0 : n[k];
      if (v == 0) {
        pen_ = Cell{};
      } else if (v == 1) {
        pen_.bold = true;
      } else if (v == 22) {
        pen_.bold = false;
      } else if (v == 27) {
        pen_.reverse = false;
      } else if (v == 5) {
        pen_.blink = true;
      } else if (v == 7) {
        pen_.reverse = true;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = v - 30 + 100;  // ANSI numbers kept apart from palette ones
      } else if (v >= 90 && v <= 97) {
        pen_.fg = v - 90 + 108;
      } else if (v >= 40 && v <= 47) {
        pen_.bg = v - 40 + 100;
      } else if (v >= 100 && v <= 107) {
        pen_.bg = v - 100 + 108;
      } else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = 1000 + n[k + 2];  // 256-colour entries kept apart
        // Steps over the 5 and the entry number; the loop's ++k then reaches the next attribute.
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
        // For 38;2;255;255;85 the three parts after the 2 are looked up and give palette entry 14,
        // yellow.
        const int idx = PaletteIndex(n[k + 2], n[k + 3], n[k + 4]);
        (v == 38 ? pen_.fg : pen_.bg) = idx;
        k += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  void Csi(const std::string& params, char final) {
    if (final == 'H') {
      const std::vector<int> n = Numbers(params);
      row_ = std::clamp(n[0] < 1 ? 1 : n[0], 1, rows_);
      col_ = std::clamp(n.size() > 1 && n[1] >= 1 ? n[1] : 1, 1, cols_);
    } else if (final == 'C' || final == 'D' || final == 'A' || final == 'B') {
      const int n = std::max(Numbers(params)[0], 1);
      EXPECT_LE(col_, cols_) << "a relative move while a wrap is pending";
      if (final == 'C') col_ = std::min(col_ + n, cols_);
      if (final == 'D') col_ = std::max(std::min(col_, cols_) - n, 1);
      if (final == 'A') row_ = std::max(row_ - n, 1);
      if (final == 'B') row_ = std::min(row_ + n, rows_);
    } else if (final == '@' || final == 'P') {
      // ICH and DCH: the rest of the line moves right or left.
      EXPECT_LE(col_, cols_) << "a shift while a wrap is pending";
      const int n = std::max(Numbers(params)[0], 1);
      const auto line = cells_.begin() + (row_ - 1) * cols_;
      for (int k = 0; k < n; ++k) {
        if (final == '@') {
          std::rotate(line + (col_ - 1), line + (cols_ - 1), line + cols_);
          line[col_ - 1] = Uncovered();
        } else {
          std::rotate(line + (col_ - 1), line + col_, line + cols_);
          line[cols_ - 1] = Uncovered();
        }
      }
      ++shifts;
    } else if ((final == 'h' || final == 'l') && params == "?69") {
      // DECLRMM: leaving it gives the margins back to the whole line.
      marginsMode_ = final == 'h';
      left_ = 1;
      right_ = cols_;
    } else if (final == 's' && marginsMode_) {
      const std::vector<int> n = Numbers(params);
      left_ = n[0] < 1 ? 1 : n[0];
      right_ = n.size() > 1 && n[1] >= 1 ? n[1] : cols_;
      EXPECT_LT(left_, right_);
      row_ = col_ = 1;
    } else if ((final == 'S' || final == 'T') && Numbers(params).size() == 1) {
      const int n = std::max(Numbers(params)[0], 1);
      for (int k = 0; k < n; ++k) Scroll(final == 'S' ? 1 : -1);
    } else if (final == 'r') {
      const std::vector<int> n = Numbers(params);
      top_ = n[0] < 1 ? 1 : n[0];
      bottom_ = n.size() > 1 && n[1] >= 1 ? n[1] : rows_;
      EXPECT_LT(top_, bottom_);
      row_ = col_ = 1;
    } else if (final == 'J') {
      for (Cell& c : cells_) c = Cell{};
    } else if (final == 'm') {
      Sgr(params);
    } else if (final == 'l' && params == "?25") {
      cursorVisible = false;
    } else if (final == 'h' && params == "?25") {
      cursorVisible = true;
    } else if (final == 'q' && !params.empty() && params.back() == ' ') {
      cursorStyle = Numbers(params.substr(0, params.size() - 1))[0];
    } else {
      ADD_FAILURE() << "unexpected sequence " << params << final;
    }
  }

  size_t Glyph(const std::string& s, size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    char32_t c = b;
    size_t len = 1;
    if (b >= 0xF0) {
      len = 4;
      c = b & 0x07;
    } else if (b >= 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xC0) {
      len = 2;
      c = b & 0x1F;
    }
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    EXPECT_FALSE(c >= 0x80 && c < 0xA0) << "C1 control";
    if (col_ > cols_) {
      ++wrapsRelied;
      col_ = 1;
      row_ = std::min(row_ + 1, rows_);
    }
    Cell& cell = cells_[static_cast<size_t>((row_ - 1) * cols_ + (col_ - 1))];
    cell = pen_;
    // Reverse shows each colour in the other's place.
    if (pen_.reverse) std::swap(cell.fg, cell.bg);
    cell.glyph = c;
    cell.lineDrawing = lineDrawing;
    ++col_;
    ++glyphsWritten;
    return i + len;
  }

  // The region's rows move up (by 1) or down (-1) a line, between the left
  // and right margins.
  void Scroll(int by) {
    const auto cell = [&](int r, int c) { return cells_.begin() + (r - 1) * cols_ + (c - 1); };
    const int width = right_ - left_ + 1;
    if (by > 0) {
      for (int r = top_; r < bottom_; ++r) std::copy_n(cell(r + 1, left_), width, cell(r, left_));
      std::fill_n(cell(bottom_, left_), width, Uncovered());
    } else {
      for (int r = bottom_; r > top_; --r) std::copy_n(cell(r - 1, left_), width, cell(r, left_));
      std::fill_n(cell(top_, left_), width, Uncovered());
    }
    ++scrolls;
    if (width < cols_) ++blockScrolls;
  }

  int rows_, cols_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = rows_;  // the scrolling region
  bool marginsMode_ = false;      // DECLRMM
  int left_ = 1, right_ = cols_;  // the left and right margins
};

using Page = std::array<uint8_t, kPageBytes>;

// A page holds two bytes for each cell, the character and then its attribute. The attribute has
// the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking in bit 7.
Page BlankPage(uint8_t attr = 0x07) {
  Page p{};
  for (int i = 0; i < kPageCells; ++i) {
    p[i * 2] = ' ';
    p[i * 2 + 1] = attr;
  }
  return p;
}

void Put(Page& p, int row, int col, uint8_t ch, uint8_t attr) {
  // Row 2, column 3 is cell 80 + 2 = 82, so its bytes are 164 and 165.
  const int i = (row - 1) * kScreenCols + (col - 1);
  p[i * 2] = ch;
  p[i * 2 + 1] = attr;
}

// The frame refers to the page and does not copy it, so the page must outlive the frame. Tests
// rely on this when they change a page and present the same frame again.
Frame MakeFrame(const Page& page, TermSize size = {}, uint16_t cursor = HiddenCursor) {
  return Frame{.page = page,
               .cursorShape = cursor,
               .cursorRow = 1,
               .cursorCol = 1,
               .border = 0,
               .blinkVisible = true,
               .size = size};
}

// The picture cell (row, col) looks like the page cell in the palette's
// colours: a blank in its background whatever its foreground, a full block
// as a blank in the block's colour.
void ExpectShows(const FakeTerminal& t, PageView page, int top, int left) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const int i = (r - 1) * kScreenCols + (c - 1);
      const FakeTerminal::Cell& cell = t.At(top + r, left + c);
      const uint8_t ch = page[i * 2];
      const int fg = page[i * 2 + 1] & 15;
      const int bg = (page[i * 2 + 1] >> 4) & 7;
      if (ch == 219) {
        ASSERT_EQ(cell.glyph, U' ') << "row " << r << " col " << c;
        ASSERT_EQ(cell.bg, fg) << "row " << r << " col " << c;
        continue;
      }
      const bool blank = Cp437ToUnicode(ch) == U' ';
      ASSERT_EQ(cell.glyph, Cp437ToUnicode(ch)) << "row " << r << " col " << c;
      if (!blank) { ASSERT_EQ(cell.fg, fg) << "row " << r << " col " << c; }
      ASSERT_EQ(cell.bg, bg) << "row " << r << " col " << c;
    }
  }
}

// Every byte below 32 starts a CSI sequence that ends properly.
void ExpectNoStrayControls(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b == 0x7F) ADD_FAILURE() << "DEL at " << i;
    if (b >= 0x20) continue;
    ASSERT_EQ(b, 0x1B) << "control byte " << int(b) << " at " << i;
    ASSERT_LT(i + 1, out.size());
    // CR, LF and character set switches are refused as well, so the text checked must contain none
    // of them.
    ASSERT_EQ(out[i + 1], '[');
    size_t j = i + 2;
    while (j < out.size() && (static_cast<uint8_t>(out[j]) < 0x40 || static_cast<uint8_t>(out[j]) > 0x7E)) {
      ASSERT_GE(static_cast<uint8_t>(out[j]), 0x20) << "control byte inside a sequence at " << j;
      ++j;
    }
    ASSERT_LT(j, out.size());
    // Goes on from the final byte; the parameters have been checked in the loop above.
    i = j;
  }
}

TEST(Presenter, FirstFrameDrawsEveryCellAndAllGlyphsSafely) {
  Page page = BlankPage(0x1F);
  // The 256 characters fill rows 1 to 3 and the first 16 columns of row 4: character 255 lands at
  // row 1 + 3, column 1 + 15.
  for (int i = 0; i < 256; ++i) Put(page, 1 + i / 80, 1 + i % 80, static_cast<uint8_t>(i), 0x1F);
  Presenter p;
  const std::string out = PresentFrame(p, MakeFrame(page));
  ExpectNoStrayControls(out);
  FakeTerminal t(25, 80);
  t.Feed(out);
  ExpectShows(t, page, 0, 0);
  EXPECT_EQ(t.wrapsRelied, 0);
}

TEST(Presenter, SendsOnlyChangedCells) {
  Page page = BlankPage();
  Presenter p;
  PresentFrame(p, MakeFrame(page));
  // An unchanged page sends nothing at all, not even a cursor move.
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), "");

  Put(page, 10, 20, 'X', 0x07);
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), "\x1b[10;20HX");

  // Neighbours share one cursor move; a short gap in the same colours is
  // cheaper written again than jumped over.
  Put(page, 3, 5, 'a', 0x07);
  Put(page, 3, 6, 'b', 0x07);
  Put(page, 3, 8, 'c', 0x07);
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), "\x1b[3;5Hab c");

  // One SGR for a run of the same new attribute, one more to change back.
  Put(page, 4, 1, 'r', 0x1F);
  Put(page, 4, 2, 's', 0x1F);
  Put(page, 4, 3, 't', 0x07);
  // The cursor stands on row 3 after the c, so CR LF reaches row 4, column 1 in two bytes.
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)),
            "\r\n\x1b[38;2;255;255;255;48;2;0;0;170mrs\x1b[38;2;170;170;170;48;2;0;0;0mt");

  // A cell rewritten with what it already holds is not sent.
  Put(page, 4, 1, 'r', 0x1F);
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), "");
}

TEST(Presenter, RandomChangesAlwaysEndInTheRightPicture) {
  // The fixed seed gives the same changes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  Page page = BlankPage();
  Presenter p;
  FakeTerminal t(27, 84);
  for (int frame = 0; frame < 40; ++frame) {
    const int changes = static_cast<int>(rng() % 300);
    for (int k = 0; k < changes; ++k) {
      // The mask clears bit 7, so no cell blinks.
      Put(page, 1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 80), static_cast<uint8_t>(rng()),
          static_cast<uint8_t>(rng() & 0x7F));
    }
    t.Feed(PresentFrame(p, MakeFrame(page, TermSize{27, 84})));
    // The margins are half of what is left over: (27 - 25) / 2 = 1 row and (84 - 80) / 2 = 2
    // columns.
    ExpectShows(t, page, 1, 2);
  }
}

struct ColourCase {
  const char* name;
  ColourMode mode;
  uint8_t attr;
  // What must stand between the cursor move and the letter. It is empty where the new colours come
  // out the same as the pen, as with dark grey on black in eight colours, which turns to grey.
  const char* sgr;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourCodes : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCodes, ChangedCellCarriesTheModesSgr) {
  const ColourCase& c = GetParam();
  Page page = BlankPage(0x07);
  Put(page, 2, 1, 'P', 0x07);
  Presenter p;
  p.mode = c.mode;
  PresentFrame(p, MakeFrame(page));
  // The first frame left the pen at 0x07, foreground 7 on background 0. With 0x47 the foreground
  // is still 7, so just the background is sent; with 0x1E both halves change to 14 and 1.
  Put(page, 2, 2, 'Q', c.attr);
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), std::string("\x1b[2;2H") + c.sgr + "Q");
}

// From grey on black; only the halves that change are sent.
// clang-format off
const std::vector<ColourCase> kColours = {
    {"direct_yellow_on_blue", ColourMode::Direct, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
    {"direct_brown_on_cyan", ColourMode::Direct, 0x36, "\x1b[38;2;170;85;0;48;2;0;170;170m"},
    {"direct_dark_grey_on_red", ColourMode::Direct, 0x48, "\x1b[38;2;85;85;85;48;2;170;0;0m"},
    {"direct_foreground_only", ColourMode::Direct, 0x0E, "\x1b[38;2;255;255;85m"},
    {"direct_background_only", ColourMode::Direct, 0x47, "\x1b[48;2;170;0;0m"},
    {"palette256_yellow_on_blue", ColourMode::Palette256, 0x1E, "\x1b[38;5;227;48;5;19m"},
    {"palette256_brown_on_black", ColourMode::Palette256, 0x06, "\x1b[38;5;130m"},
    {"palette256_dark_grey_on_red", ColourMode::Palette256, 0x48, "\x1b[38;5;240;48;5;124m"},
    {"ansi16_yellow_on_blue", ColourMode::Ansi16, 0x1E, "\x1b[93;44m"},
    {"ansi16_brown_on_cyan", ColourMode::Ansi16, 0x36, "\x1b[33;46m"},
    {"ansi16_light_red_on_magenta", ColourMode::Ansi16, 0x5C, "\x1b[91;45m"},
    {"ansi8_yellow_on_blue", ColourMode::Ansi8, 0x1E, "\x1b[1;33;44m"},
    {"ansi8_brown_on_cyan", ColourMode::Ansi8, 0x36, "\x1b[33;46m"},
    {"ansi8_white_on_grey_turns_black", ColourMode::Ansi8, 0x7F, "\x1b[30;47m"},
    {"ansi8_dark_grey_on_black_turns_grey", ColourMode::Ansi8, 0x08, ""},
    {"mono_bright_on_black", ColourMode::Mono, 0x0F, "\x1b[1m"},
    {"mono_black_on_grey", ColourMode::Mono, 0x70, "\x1b[7m"},
    {"mono_bright_on_blue", ColourMode::Mono, 0x1E, "\x1b[1;7m"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Modes, ColourCodes, ::testing::ValuesIn(kColours),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, MonochromeSendsNoSgrForChangesThatDoNotShow) {
  Page page = BlankPage(0x07);
  Presenter p;
  p.mode = ColourMode::Mono;
  PresentFrame(p, MakeFrame(page));
  Put(page, 1, 1, 'a', 0x02);  // green on black looks like grey on black
  EXPECT_EQ(PresentFrame(p, MakeFrame(page)), "\x1b[1;1Ha");
}

TEST(Presenter, BlinkDrawsTheGlyphInItsBackgroundInTheOffPhase) {
  Page page = BlankPage(0x07);
  // 0x9E is the blink bit, background 1 and foreground 14.
  Put(page, 5, 5, 'B', 0x9E);  // blinking yellow on blue
  Presenter p;
  Frame f = MakeFrame(page);
  PresentFrame(p, f);

  f.blinkVisible = false;
  // Both halves are now colour 1, so the B is still written but cannot be seen.
  EXPECT_EQ(PresentFrame(p, f), "\x1b[5;5H\x1b[38;2;0;0;170;48;2;0;0;170mB");
  // Back on: the cursor is just past the cell, one step back; the
  // background unchanged.
  f.blinkVisible = true;
  EXPECT_EQ(PresentFrame(p, f), "\x1b[D\x1b[38;2;255;255;85mB");

  Presenter mono;
  mono.mode = ColourMode::Mono;
  PresentFrame(mono, f);
  f.blinkVisible = false;
  // Monochrome has no colour to hide a glyph in, so the off phase writes a blank. Reverse stays,
  // because the background is not black.
  EXPECT_EQ(PresentFrame(mono, f), "\x1b[5;5H\x1b[7m ");
}

TEST(Presenter, PageBlinksOnlyForVisibleBlinkingGlyphs) {
  Page page = BlankPage(0x07);
  EXPECT_FALSE(PageBlinks(page));
  Put(page, 25, 80, ' ', 0x8F);  // a blinking blank looks the same either way
  EXPECT_FALSE(PageBlinks(page));
  Put(page, 25, 79, 'x', 0x88 | 0x00);  // dark grey on black: visible
  EXPECT_TRUE(PageBlinks(page));
}

TEST(Presenter, CentresInALargerTerminalWithTheBorderInTheMargin) {
  Page page = BlankPage(0x1F);
  Put(page, 1, 1, 'A', 0x1F);
  Put(page, 25, 80, 'Z', 0x1F);
  Presenter p;
  Frame f = MakeFrame(page, TermSize{30, 100});
  // Border and page background differ, 6 against 1, so a margin cell painted as picture would
  // show.
  f.border = 6;
  FakeTerminal t(30, 100);
  t.Feed(PresentFrame(p, f));
  // 30 rows leave (30 - 25) / 2 = 2 above, and 100 columns leave (100 - 80) / 2 = 10 on the left.
  ExpectShows(t, page, 2, 10);
  EXPECT_EQ(t.At(3, 11).glyph, U'A');
  EXPECT_EQ(t.At(27, 90).glyph, U'Z');
  for (int r = 1; r <= 30; ++r) {
    for (int c = 1; c <= 100; ++c) {
      // Skips the picture, rows 3 to 27 and columns 11 to 90; the rest is margin.
      if (r > 2 && r <= 27 && c > 10 && c <= 90) continue;
      ASSERT_EQ(t.At(r, c).bg, 6) << r << "," << c;
      ASSERT_EQ(t.At(r, c).glyph, U' ');
    }
  }

  // A new border colour repaints the margin and leaves the picture alone.
  f.border = 1;
  const std::string out = PresentFrame(p, f);
  // The search would also find the final letter of a cursor-up move, so the repaint must do
  // without one.
  EXPECT_EQ(out.find('A'), std::string::npos);
  t.Feed(out);
  EXPECT_EQ(t.At(1, 1).bg, 1);
  EXPECT_EQ(t.At(15, 95).bg, 1);
  ExpectShows(t, page, 2, 10);
}

TEST(Presenter, MonochromeMarginUsesTheTerminalsBackground) {
  Page page = BlankPage(0x07);
  Presenter p;
  p.mode = ColourMode::Mono;
  Frame f = MakeFrame(page, TermSize{26, 82});
  f.border = 4;
  FakeTerminal t(26, 82);
  t.Feed(PresentFrame(p, f));
  // -1 is the terminal's own background: border colour 4 is not sent in any form.
  EXPECT_EQ(t.At(26, 1).bg, -1);
  EXPECT_FALSE(t.At(26, 1).reverse);
}

TEST(Presenter, TooSmallTerminalGetsAMessageAndThePictureComesBack) {
  Page page = BlankPage(0x1F);
  Put(page, 12, 40, 'G', 0x1F);
  Presenter p;
  const std::string small = PresentFrame(p, MakeFrame(page, TermSize{20, 70}));
  // TermSize takes rows first, but the message names columns first: {20, 70} reads as 70x20.
  EXPECT_NE(small.find("Dicedare needs 80x25; this terminal is 70x20."), std::string::npos);
  EXPECT_EQ(small.find('G'), std::string::npos);
  // The message is sent once and not again while the size stays the same.
  EXPECT_EQ(PresentFrame(p, MakeFrame(page, TermSize{20, 70})), "");

  // Changes while too small wait for the resize.
  Put(page, 1, 1, 'H', 0x1F);
  EXPECT_EQ(PresentFrame(p, MakeFrame(page, TermSize{20, 70})), "");

  FakeTerminal t(25, 80);
  // The presenter must draw the whole page here, including the H it was given while the terminal
  // was too small.
  t.Feed(PresentFrame(p, MakeFrame(page, TermSize{25, 80})));
  ExpectShows(t, page, 0, 0);
}

TEST(Presenter, NarrowTerminalSplitsTheMessage) {
  Presenter p;
  const Page page = BlankPage();
  FakeTerminal t(10, 30);
  t.Feed(PresentFrame(p, MakeFrame(page, TermSize{10, 30})));
  std::u32string shown;
  // Joining the rows into one text makes the search independent of where the lines are placed. The
  // whole message has 45 characters and cannot fit in 30 columns; its two parts have 21 and 23.
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 30; ++c) shown.push_back(t.At(r, c).glyph);
  }
  EXPECT_NE(shown.find(U"Dicedare needs 80x25;"), std::u32string::npos);
  EXPECT_NE(shown.find(U"this terminal is 30x10."), std::u32string::npos);
}

TEST(Presenter, ResizeRedrawsEverything) {
  Page page = BlankPage(0x2E);
  Presenter p;
  PresentFrame(p, MakeFrame(page, TermSize{25, 80}));
  FakeTerminal t(27, 82);
  t.Feed(PresentFrame(p, MakeFrame(page, TermSize{27, 82})));
  ExpectShows(t, page, 1, 1);

  // The second terminal starts blank, while the presenter takes the page as already shown. Without
  // this call the unchanged page would send nothing.
  InvalidatePresenter(p);
  FakeTerminal again(27, 82);
  again.Feed(PresentFrame(p, MakeFrame(page, TermSize{27, 82})));
  ExpectShows(again, page, 1, 1);
}

// Every cell outside the picture is a blank in the border's colour.
void ExpectMargin(const FakeTerminal& t, TermSize size, int border) {
  const int top = (size.rows - kScreenRows) / 2;
  const int left = (size.cols - kScreenCols) / 2;
  for (int r = 1; r <= size.rows; ++r) {
    for (int c = 1; c <= size.cols; ++c) {
      if (r > top && r <= top + kScreenRows && c > left && c <= left + kScreenCols) continue;
      ASSERT_EQ(t.At(r, c).glyph, U' ') << "margin " << r << "," << c;
      ASSERT_EQ(t.At(r, c).bg, border) << "margin " << r << "," << c;
    }
  }
}

struct RedrawCase {
  const char* name;
  uint8_t lastAttr;  // the last cell of the second frame: reversed when that is shorter
  bool endsReversed;
  TermSize to;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class RedrawAfterResize : public ::testing::TestWithParam<RedrawCase> {};

// The terminal keeps the pen of the last frame across a resize, reverse
// video included; the redraw must not start from the pen it believes in.
TEST_P(RedrawAfterResize, StartsFromAKnownPenAndShowsEveryCell) {
  const RedrawCase& c = GetParam();
  Page page = BlankPage(0x17);
  Put(page, 1, 1, 'A', 0x4E);
  Presenter p;
  const TermSize from{27, 82};
  Frame f = MakeFrame(page, from);
  f.border = 4;
  FakeTerminal t(from.rows, from.cols);
  t.Feed(PresentFrame(p, f));
  Put(page, 25, 80, 'z', c.lastAttr);
  t.Feed(PresentFrame(p, f));
  ASSERT_EQ(t.reversePen(), c.endsReversed);

  t.Resize(c.to.rows, c.to.cols);
  InvalidatePresenter(p);
  f.size = c.to;
  t.Feed(PresentFrame(p, f));
  ExpectShows(t, page, (c.to.rows - kScreenRows) / 2, (c.to.cols - kScreenCols) / 2);
  ExpectMargin(t, c.to, 4);
  // The record is what the terminal shows: nothing more to send.
  EXPECT_EQ(PresentFrame(p, f), "");
}

// clang-format off
const RedrawCase kRedraws[] = {
    {"reversed_larger", 0x71, true, TermSize{30, 100}},
    {"reversed_smaller", 0x71, true, TermSize{25, 80}},
    {"reversed_same_size", 0x71, true, TermSize{27, 82}},
    {"plain_larger", 0x1E, false, TermSize{30, 100}},
    {"plain_smaller", 0x1E, false, TermSize{25, 80}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Pens, RedrawAfterResize, ::testing::ValuesIn(kRedraws),
                         [](const auto& info) { return std::string(info.param.name); });

struct CursorCase {
  const char* name;
  uint16_t shape;
  bool visible;
  int style;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorShapes : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorShapes, MapOntoTheTerminalsCursor) {
  const CursorCase& c = GetParam();
  const Page page = BlankPage();
  Presenter p;
  Frame f = MakeFrame(page, TermSize{27, 80}, c.shape);
  f.cursorRow = 7;
  f.cursorCol = 12;
  FakeTerminal t(27, 80);
  t.Feed(PresentFrame(p, f));
  EXPECT_EQ(t.cursorVisible, c.visible);
  if (c.visible) {
    EXPECT_EQ(t.cursorStyle, c.style);
    // 27 rows leave a margin of one row above the picture, so page row 7 is terminal row 8; 80
    // columns leave none on the left.
    EXPECT_EQ(t.row(), 8);
    EXPECT_EQ(t.col(), 12);
  }
  // Set when a style other than 0 went out, and not for a hidden cursor, whose shape is not sent.
  EXPECT_EQ(p.styleChanged, c.visible && c.style != 0);
}

// clang-format off
const std::vector<CursorCase> kCursors = {
    {"underline", kUnderlineCursor, true, 3},
    {"block", kBlockCursor, true, 1},
    {"terminal_own", kTerminalCursor, true, 0},
    {"other_shape", 0x0010, true, 0},
    {"hidden_underline", kUnderlineCursor | HiddenCursor, false, 0},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Shapes, CursorShapes, ::testing::ValuesIn(kCursors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, CursorIsHiddenWhileCellsAreDrawnAndPlacedAfter) {
  Page page = BlankPage();
  Presenter p;
  Frame f = MakeFrame(page, TermSize{}, kUnderlineCursor);
  f.cursorRow = 3;
  f.cursorCol = 4;
  PresentFrame(p, f);
  Put(page, 20, 20, 'x', 0x07);
  // The order matters: hide the cursor, draw, put it back, show it. Otherwise it would be seen
  // jumping to the changed cell.
  EXPECT_EQ(PresentFrame(p, f), "\x1b[?25l\x1b[20;20Hx\x1b[3;4H\x1b[?25h");
  // One column on: the blank under the cursor written again is the cheapest.
  f.cursorCol = 5;
  EXPECT_EQ(PresentFrame(p, f), " ");
}

TEST(Presenter, PageLinesKeepColoursAndEndWithAReset) {
  Page page = BlankPage(0x07);
  Put(page, 1, 1, 'H', 0x1E);
  Put(page, 2, 3, 1, 0x8C);  // a blinking smiley
  const std::string out = RenderPageLines(page, 2, ColourMode::Ansi16);
  std::string withoutLineEnds = out;
  // Line ends are wanted here, but ExpectNoStrayControls refuses CR and LF, so they are taken out
  // first.
  for (size_t at; (at = withoutLineEnds.find("\r\n")) != std::string::npos;) withoutLineEnds.erase(at, 2);
  ExpectNoStrayControls(withoutLineEnds);
  const std::string firstLine = out.substr(0, out.find("\r\n"));
  // A blank keeps the foreground it finds: only its background matters.
  EXPECT_EQ(firstLine.rfind("\x1b[93;44mH\x1b[93;40m", 0), 0u);
  EXPECT_EQ(firstLine.substr(firstLine.size() - 4), "\x1b[0m");
  EXPECT_NE(out.find("\x1b[91;40;5m\u263A"), std::string::npos);
  size_t lines = 0;
  // Counts the line ends that come right after a reset: one for each of the two rows asked for.
  for (size_t at = out.find("\x1b[0m\r\n"); at != std::string::npos; at = out.find("\x1b[0m\r\n", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST(Presenter, ConsoleColoursUseTheMode) {
  EXPECT_EQ(SgrForColours(15, 1, ColourMode::Direct), "\x1b[38;2;255;255;255;48;2;0;0;170m");
  EXPECT_EQ(SgrForColours(7, 0, ColourMode::Ansi16), "\x1b[37;40m");
  // Bold and reverse would carry over from earlier text, so the modes that rely on them begin with
  // a reset.
  EXPECT_EQ(SgrForColours(14, 0, ColourMode::Ansi8), "\x1b[0;1;33;40m");
  EXPECT_EQ(SgrForColours(0, 7, ColourMode::Mono), "\x1b[0;7m");
}

struct MoveCase {
  const char* name;
  int fromCol;       // the cell written last on row 5
  int toRow, toCol;  // the next changed cell, grey on black
  uint8_t gapAttr;   // what the cells in between hold
  const char* move;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class CursorMoves : public ::testing::TestWithParam<MoveCase> {};

// Changes two cells and looks at the bytes between them. The X leaves the cursor one column
// further on, so a case that starts at column 10 moves from column 11.
TEST_P(CursorMoves, TakeTheCheapestWay) {
  const MoveCase& c = GetParam();
  Page page = BlankPage(0x07);
  for (int col = 1; col <= kScreenCols; ++col) Put(page, 5, col, 'g', c.gapAttr);
  // Rows 5 and 6 hold known cells in gapAttr. Where that is the pen's own 0x07, a short gap can be
  // written again; with 0x1E that would need colour changes as well.
  for (int col = 1; col <= kScreenCols; ++col) Put(page, 6, col, 'h', c.gapAttr);
  Presenter p;
  FakeTerminal t(25, 80);
  t.Feed(PresentFrame(p, MakeFrame(page)));
  Put(page, 5, c.fromCol, 'X', 0x07);
  Put(page, c.toRow, c.toCol, 'Y', 0x07);
  const std::string out = PresentFrame(p, MakeFrame(page));
  // The first move has to be an absolute one, so that the search for X below finds the letter just
  // drawn.
  ASSERT_EQ(out.rfind("\x1b[5;" + std::to_string(c.fromCol) + "H", 0), 0u);
  EXPECT_EQ(out.substr(out.find('X') + 1), std::string(c.move) + "Y");
  t.Feed(out);
  ExpectShows(t, page, 0, 0);
}

// clang-format off
const std::vector<MoveCase> kMoves = {
    {"resend_one_cell_same_pen", 10, 5, 12, 0x07, "g"},
    {"resend_three_cells_same_pen", 10, 5, 14, 0x07, "ggg"},
    {"forward_over_other_colours", 10, 5, 12, 0x1E, "\x1b[C"},
    {"forward_over_many_cells", 10, 5, 30, 0x07, "\x1b[19C"},
    {"next_row_first_column", 10, 6, 1, 0x07, "\r\n"},
    {"next_row_second_column", 10, 6, 2, 0x1E, "\r\n\x1b[C"},
    {"next_row_further_on", 10, 6, 9, 0x1E, "\x1b[6;9H"},
    {"far_away_needs_cup", 10, 20, 40, 0x07, "\x1b[20;40H"},
    {"next_row_same_column", 10, 6, 11, 0x1E, "\x1b[B"},
    {"rows_down_same_column", 10, 9, 11, 0x1E, "\x1b[4B"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Gaps, CursorMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, FullBlocksAreBlanksInTheirColour) {
  Page page = BlankPage(0x20);  // green table
  Put(page, 3, 3, 219, 0x2F);   // white block
  Put(page, 3, 4, 223, 0x7F);   // upper half: white over grey
  Put(page, 3, 5, 219, 0x9E);   // blinking yellow block
  for (ColourMode mode : {ColourMode::Direct, ColourMode::Palette256, ColourMode::Ansi16}) {
    Presenter p;
    p.mode = mode;
    Frame f = MakeFrame(page);
    const std::string out = PresentFrame(p, f);
    EXPECT_EQ(out.find(Cp437Utf8(219)), std::string::npos);
    EXPECT_NE(out.find(Cp437Utf8(223)), std::string::npos);
    if (mode == ColourMode::Direct) {
      FakeTerminal t(25, 80);
      t.Feed(out);
      ExpectShows(t, page, 0, 0);
      // The off phase of a blinking block is the background it stands on.
      f.blinkVisible = false;
      t.Feed(PresentFrame(p, f));
      EXPECT_EQ(t.At(3, 5).bg, 1);
      EXPECT_EQ(t.At(3, 5).glyph, U' ');
    }
  }
  // Eight colours have no bright background: a bright block stays a glyph,
  // drawn bold; a dark one is a blank.
  Put(page, 3, 6, 219, 0x04);
  Presenter p8;
  p8.mode = ColourMode::Ansi8;
  FakeTerminal t8(25, 80);
  t8.Feed(PresentFrame(p8, MakeFrame(page)));
  EXPECT_EQ(t8.At(3, 3).glyph, U'\u2588');
  EXPECT_TRUE(t8.At(3, 3).bold);
  EXPECT_EQ(t8.At(3, 6).glyph, U' ');
  EXPECT_EQ(t8.At(3, 6).bg, 100 + 1);  // ANSI red
}

TEST(Presenter, DiceStayReadableInEightColours) {
  // Pips are the background of half blocks in the die's colour, inside its
  // face: a bright die over its dark twin would differ only by bold.
  struct Die {
    uint8_t face, pip;
  };
  for (const Die d : {Die{15, 7}, Die{14, 6}, Die{9, 1}, Die{15, 0}, Die{12, 4}}) {
    Page page = BlankPage(0x20);
    Put(page, 2, 2, 219, static_cast<uint8_t>(d.pip << 4 | d.face));
    Put(page, 2, 3, 223, static_cast<uint8_t>(d.pip << 4 | d.face));
    Put(page, 2, 4, 219, static_cast<uint8_t>(d.pip << 4 | d.face));
    Presenter p;
    p.mode = ColourMode::Ansi8;
    FakeTerminal t(25, 80);
    t.Feed(PresentFrame(p, MakeFrame(page)));
    const FakeTerminal::Cell& face = t.At(2, 2);
    const FakeTerminal::Cell& pip = t.At(2, 3);
    EXPECT_EQ(pip.glyph, U'\u2580');
    // Without bold, the pip's colour still differs from the face's.
    EXPECT_NE(pip.bg, face.fg) << int(d.face) << " on " << int(d.pip);
    EXPECT_EQ(pip.fg, face.fg);
  }
  // Elsewhere the colours stay: white text on a grey tray keeps the grey.
  Page page = BlankPage(0x7F);
  Put(page, 2, 2, 'T', 0x7F);
  Presenter p;
  p.mode = ColourMode::Ansi8;
  FakeTerminal t(25, 80);
  t.Feed(PresentFrame(p, MakeFrame(page)));
  EXPECT_EQ(t.At(2, 2).bg, 100 + 7);
  EXPECT_EQ(t.At(2, 3).bg, 100 + 7);
}

// The ANSI colour number of each PC colour.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST(Presenter, EightColoursKeepEveryForegroundApartFromItsBackgroundWithoutBold) {
  // In a terminal that draws bold as a heavier font, bold adds no colour:
  // every glyph must still differ from its background in plain colour, and
  // colours that do differ are kept as they are. A half block does so as a
  // pip, in a face of its foreground's colour (a box's edge keeps its
  // colours whole instead: see the eight-colour tests of the display modes).
  for (const uint8_t glyph : {uint8_t{'A'}, uint8_t{223}, uint8_t{220}, uint8_t{254}, uint8_t{219}}) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        if (fg == bg) continue;  // the same colour on purpose: nothing to see
        Page page = BlankPage(0x07);
        Put(page, 2, 2, glyph, static_cast<uint8_t>(bg << 4 | fg));
        if (glyph == 223 || glyph == 220) {
          Put(page, 2, 1, 219, static_cast<uint8_t>(fg));
          Put(page, 2, 3, 219, static_cast<uint8_t>(fg));
        }
        Presenter p;
        p.mode = ColourMode::Ansi8;
        FakeTerminal t(25, 80);
        t.Feed(PresentFrame(p, MakeFrame(page)));
        const FakeTerminal::Cell& cell = t.At(2, 2);
        const std::string what = std::to_string(glyph) + ": " + std::to_string(fg) + " on " + std::to_string(bg);
        if (cell.glyph == U' ') {
          // A blank shows its background only: a full block in a dark colour.
          EXPECT_TRUE(glyph == 219 && fg < 8) << what;
          EXPECT_EQ(cell.bg, 100 + kAnsi[fg]) << what;
          continue;
        }
        const int shownFg = cell.fg < 0 ? 100 + 7 : cell.fg;
        const int shownBg = cell.bg < 0 ? 100 : cell.bg;
        if (glyph != 219) { EXPECT_NE(shownFg, shownBg) << what; }
        if (fg == 8 && glyph == 219) {
          EXPECT_EQ(cell.glyph, U'\u2592') << "dark grey block as a shade of grey: " << what;
        } else if ((fg & 7) != bg) {
          EXPECT_EQ(shownFg, 100 + kAnsi[fg & 7]) << "colour kept: " << what;
        }
      }
    }
  }
}

TEST(Presenter, LegacyLocaleGetsLineDrawingAndAsciiInOneCellEach) {
  // xterm's line-drawing set.
  const GlyphSet glyphs = LegacyGlyphs("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B");
  Page page = BlankPage(0x07);
  // Double lines, plain and accented letters, a control picture, single line, shade, half block,
  // bullet, pi, 0x7F and a full block. Each must take exactly one cell, since want and drawn are
  // compared column by column.
  const uint8_t row[] = {201, 205, 187, 'A', 130, 1, 179, 196, 176, 220, 254, 227, 0x7F, 219};
  for (int i = 0; i < static_cast<int>(sizeof row); ++i) Put(page, 4, 1 + i, row[i], 0x07);
  Presenter p;
  // The presenter keeps a pointer, so the set must outlive the frames drawn with it.
  p.glyphs = &glyphs;
  const std::string out = PresentFrame(p, MakeFrame(page));
  for (char c : out) ASSERT_LT(static_cast<uint8_t>(c), 0x80) << "no UTF-8 in this locale";
  FakeTerminal t(25, 80);
  t.Feed(out);
  EXPECT_FALSE(t.lineDrawing) << "every frame ends in the normal set";
  // The lone lower half is a dot, not the set's bottom scan line.
  const char32_t want[] = {U'l', U'q', U'k', U'A', U'e', U'o', U'x', U'q', U'a', U'o', U'~', U'{', U'^', U' '};
  const bool drawn[] = {true, true, true, false, false, false, true, true, true, false, true, true, false, false};
  for (int i = 0; i < static_cast<int>(sizeof row); ++i) {
    EXPECT_EQ(t.At(4, 1 + i).glyph, want[i]) << i;
    EXPECT_EQ(t.At(4, 1 + i).lineDrawing, drawn[i]) << i;
  }

  // Without smacs/rmacs or acsc everything is ASCII.
  const GlyphSet plain = LegacyGlyphs("", "", "");
  // Each of the 256 characters must become one printable byte, from 0x20 to 0x7E: a control byte
  // or a longer text would shift the rest of the row.
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(plain.text[i].size(), 1u) << i;
    ASSERT_GE(static_cast<uint8_t>(plain.text[i][0]), 0x20) << i;
    ASSERT_LT(static_cast<uint8_t>(plain.text[i][0]), 0x7F) << i;
  }
  EXPECT_EQ(plain.text[201], "+");
  EXPECT_EQ(plain.text[205], "=");
}

// xterm's line-drawing set, as a terminal under LANG=C describes it.
const GlyphSet& XtermLegacyGlyphs() {
  static const GlyphSet set = LegacyGlyphs("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B");
  return set;
}

// Presents global video page 0 as it is now on a new terminal. The presenter is new each time, so
// the whole page is drawn and nothing is left from an earlier mode.
FakeTerminal ShowVideoPage(ColourMode mode, const GlyphSet& glyphs) {
  Presenter p;
  p.mode = mode;
  p.glyphs = &glyphs;
  Page page = video.pages[0];
  FakeTerminal t(25, 80);
  t.Feed(PresentFrame(p, MakeFrame(page)));
  return t;
}

struct DieCase {
  uint8_t face;
  uint8_t dieColour;
  uint8_t pipColour;
  uint8_t surround;
};

TEST(Presenter, LegacyLocaleShowsEachPipAsADotOnTheFace) {
  const bool savedMonochrome = settings.monochrome;
  settings.monochrome = false;
  // White dice with black pips as in play, title dice over their dark twin,
  // dark grey lost dice.
  std::vector<DieCase> cases;
  for (uint8_t face = 1; face <= 6; ++face) {
    cases.push_back({face, 15, 0, 2});
    cases.push_back({face, 12, 4, 5});
    cases.push_back({face, 8, 0, 2});
  }
  constexpr int kRow = 3, kCol = 5;
  for (const DieCase& d : cases) {
    const std::string what = "face " + std::to_string(d.face) + ", die " + std::to_string(d.dieColour);
    ResetVideoMemory();
    FillArea(1, 1, 25, 80, MakeAttr(d.surround, 7), ' ');
    DrawDie(kRow, kCol, d.face, d.dieColour, d.pipColour, 0, d.surround);
    const DieFace& glyphs = PipFaces[d.face];
    for (const ColourMode mode : {ColourMode::Direct, ColourMode::Ansi16, ColourMode::Ansi8, ColourMode::Mono}) {
      const FakeTerminal t = ShowVideoPage(mode, XtermLegacyGlyphs());
      int dots = 0;
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
          const FakeTerminal::Cell& cell = t.At(r, c);
          if (cell.glyph != U'o') continue;
          ++dots;
          const int i = r - kRow, j = c - kCol;
          ASSERT_TRUE(i >= 0 && i < 3 && j >= 0 && j < 7 && glyphs[i][j] == 223)
              << "dot off the pips at " << r << "," << c << ": " << what;
          EXPECT_FALSE(cell.lineDrawing) << what;
          if (mode == ColourMode::Direct) {
            EXPECT_EQ(cell.fg, d.pipColour) << what;
            EXPECT_EQ(cell.bg, d.dieColour) << what;
          } else if (mode == ColourMode::Ansi8) {
            EXPECT_NE(cell.fg % 100 % 8, cell.bg % 100 % 8) << "dot and face apart without bold: " << what;
          }
        }
      }
      EXPECT_EQ(dots, d.face) << what << ", mode " << static_cast<int>(mode);
    }
    // With Unicode nothing changes: the pips stay half blocks.
    const FakeTerminal utf8 = ShowVideoPage(ColourMode::Direct, Utf8Glyphs());
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 7; ++j) {
        if (glyphs[i][j] == 223) { EXPECT_EQ(utf8.At(kRow + i, kCol + j).glyph, U'\u2580') << what; }
        EXPECT_NE(utf8.At(kRow + i, kCol + j).glyph, U'o') << what;
      }
    }
  }
  settings.monochrome = savedMonochrome;
}

// Block art without Unicode: full blocks stay blocks of colour (or '#'
// where the colour cannot be a background), half blocks become '"' and '_'
// strokes, and no stroke is mistaken for a pip.
TEST(Presenter, LegacyLocaleKeepsTheBannersAsAsciiBlocks) {
  struct Banner {
    const char* name;
    std::span<const std::string_view> sketch;
    int row, col;
    uint8_t attr;
  };
  const Banner banners[] = {
      {"presents", art::kPresentsSketch, kPresentsBannerRow, kPresentsBannerCol, MakeAttr(2, 14)},
      {"title", art::kTitleSketch, kTitleBannerRow, kTitleBannerCol, MakeAttr(5, 9)},
  };
  for (const Banner& b : banners) {
    ResetVideoMemory();
    FillArea(1, 1, 25, 80, b.attr, ' ');
    for (size_t r = 0; r < b.sketch.size(); ++r) {
      std::string row;
      for (char c : b.sketch[r]) row += static_cast<char>(art::GlyphOf(c));
      WriteAt(b.row + static_cast<int>(r), b.col, b.attr, row);
    }
    const int ink = b.attr & 15, ground = (b.attr >> 4) & 7;
    for (const ColourMode mode : {ColourMode::Direct, ColourMode::Ansi8}) {
      const FakeTerminal t = ShowVideoPage(mode, XtermLegacyGlyphs());
      for (size_t r = 0; r < b.sketch.size(); ++r) {
        for (size_t c = 0; c < b.sketch[r].size(); ++c) {
          const char sketch = b.sketch[r][c];
          const FakeTerminal::Cell& cell = t.At(b.row + static_cast<int>(r), b.col + static_cast<int>(c));
          const std::string where = std::string(b.name) + " " + std::to_string(r) + "," + std::to_string(c);
          EXPECT_FALSE(cell.lineDrawing) << where;
          switch (sketch) {
            case '#':
              if (mode == ColourMode::Direct) {
                EXPECT_EQ(cell.glyph, U' ') << where;
                EXPECT_EQ(cell.bg, ink) << where;
              } else {
                EXPECT_EQ(cell.glyph, U'#') << where;
              }
              break;
            case '^': EXPECT_EQ(cell.glyph, U'"') << where; break;
            case ',': EXPECT_EQ(cell.glyph, U'_') << where; break;
            default:
              EXPECT_EQ(cell.glyph, U' ') << where;
              if (mode == ColourMode::Direct) { EXPECT_EQ(cell.bg, ground) << where; }
              break;
          }
          if (sketch == '^' || sketch == ',') {
            if (mode == ColourMode::Direct) {
              EXPECT_EQ(cell.fg, ink) << where;
              EXPECT_EQ(cell.bg, ground) << where;
            }
          }
        }
      }
    }
  }
}

TEST(Presenter, LegacyGlyphsIgnoreControlsInTheDescription) {
  // The description is read in pairs: l with ESC, q with BEL, x with x. The first two would send a
  // control byte, so characters 218 and 196 fall back to ASCII, while 179 keeps its line.
  const GlyphSet glyphs = LegacyGlyphs("l\x1bq\x07xx", "\x1b(0", "\x1b(B");
  EXPECT_FALSE(glyphs.alternate[218]);
  EXPECT_FALSE(glyphs.alternate[196]);
  EXPECT_TRUE(glyphs.alternate[179]);
  EXPECT_EQ(glyphs.text[218], "+");
}

struct DepthCase {
  const char* name;
  int terminfoColours;
  bool rgb;
  const char* term;
  const char* colorTerm;
  bool rich;  // the environment names a terminal with 256 colours
  int colours;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class ColourDepth : public ::testing::TestWithParam<DepthCase> {};

// Puts what terminfo says and what the environment hints side by side and checks the number of
// colours chosen.
TEST_P(ColourDepth, OnlyWhatTheTerminalSays) {
  const DepthCase& c = GetParam();
  TerminfoCaps caps;
  caps.found = true;
  caps.colours = c.terminfoColours;
  caps.directColour = c.rgb;
  const ColourHints hints{.term = c.term, .colorTerm = c.colorTerm, .richTerminal = c.rich};
  EXPECT_EQ(ChooseColours(caps, hints), c.colours);
}

// clang-format off
const std::vector<DepthCase> kDepths = {
    {"colorterm_truecolor", 256, false, "xterm-256color", "truecolor", false, 16777216},
    {"colorterm_24bit", 8, false, "xterm", "24bit", false, 16777216},
    {"terminfo_rgb", 256, true, "xterm-direct", "", false, 16777216},
    {"terminfo_256", 256, false, "xterm-256color", "", false, 256},
    {"debian_xterm", 8, false, "xterm", "", true, 256},
    {"mlterm_own_term", 8, false, "mlterm", "", true, 256},
    {"xterm_with_other_colorterm", 8, false, "xterm", "rxvt-xpm", false, 16},
    {"sixteen_stays_without_hint", 16, false, "rxvt", "", false, 16},
    {"sixteen_rich", 16, false, "rxvt", "", true, 256},
    {"plain_xterm", 8, false, "xterm", "", false, 8},
    {"linux_console_ignores_hints", 8, false, "linux", "truecolor-ish", true, 8},
    {"monochrome_ignores_hints", 0, false, "vt100", "", true, 0},
    {"two_colours_ignore_hints", 2, false, "vt220", "x", true, 2},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Terminals, ColourDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

struct EnvironmentCase {
  const char* name;
  std::vector<const char*> environment;
  bool rich;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class RichTerminalNames : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(RichTerminalNames, FromTheEnvironment) {
  // A copy, because the list needs a null pointer at its end, as the process environment has, and
  // the parameter is const.
  std::vector<const char*> environment = GetParam().environment;
  environment.push_back(nullptr);
  EXPECT_EQ(EnvironmentNamesRichTerminal(environment.data()), GetParam().rich);
}

// clang-format off
const std::vector<EnvironmentCase> kEnvironments = {
    {"nothing", {"HOME=/root", "TERM=xterm"}, false},
    {"xterm", {"TERM=xterm", "XTERM_VERSION=XTerm(379)"}, true},
    {"vte", {"VTE_VERSION=7006"}, true},
    {"konsole", {"KONSOLE_VERSION=221203"}, true},
    {"kitty", {"KITTY_WINDOW_ID=1"}, true},
    {"alacritty_any_of_its_names", {"ALACRITTY_SOCKET=/run/user/0/x.sock"}, true},
    {"mlterm", {"MLTERM=3.9.3"}, true},
    {"windows_terminal", {"WT_SESSION=0b1c"}, true},
    {"term_program", {"TERM_PROGRAM=iTerm.app"}, true},
    {"empty_value_says_nothing", {"XTERM_VERSION=", "MLTERM"}, false},
    {"name_inside_a_value_says_nothing", {"OLD=XTERM_VERSION=1", "MYMLTERM=1"}, false},
    {"inside_gnu_screen", {"XTERM_VERSION=XTerm(379)", "STY=123.pts-0.host"}, false},
    {"gnu_screen_first", {"STY=123.pts-0.host", "VTE_VERSION=7006"}, false},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Environments, RichTerminalNames, ::testing::ValuesIn(kEnvironments),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cell of the two terminals looks the same: the glyph, its set, the
// background, and the foreground where a glyph shows it.
bool SameLook(const FakeTerminal::Cell& a, const FakeTerminal::Cell& b, bool compareReverse) {
  // A blank shows neither foreground nor bold, so these may differ there. Reverse is compared on
  // request, for monochrome, where the swapped colours are both the default and the flag alone
  // shows the difference.
  return a.glyph == b.glyph && a.lineDrawing == b.lineDrawing && a.bg == b.bg &&
         (!compareReverse || a.reverse == b.reverse) && (a.glyph == U' ' || (a.fg == b.fg && a.bold == b.bold));
}

void ExpectSameLook(const FakeTerminal& t, const FakeTerminal& ref, int rows, int cols, bool compareReverse) {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const FakeTerminal::Cell& a = t.At(r, c);
      const FakeTerminal::Cell& b = ref.At(r, c);
      if (SameLook(a, b, compareReverse)) continue;
      ASSERT_EQ(a.glyph, b.glyph) << "row " << r << " col " << c;
      ASSERT_EQ(a.lineDrawing, b.lineDrawing) << "row " << r << " col " << c;
      ASSERT_EQ(a.bg, b.bg) << "row " << r << " col " << c;
      if (compareReverse) { ASSERT_EQ(a.reverse, b.reverse) << "row " << r << " col " << c; }
      if (a.glyph != U' ') {
        ASSERT_EQ(a.fg, b.fg) << "row " << r << " col " << c;
        ASSERT_EQ(a.bold, b.bold) << "row " << r << " col " << c;
      }
    }
  }
}

// Allows both short cuts that FakeTerminal counts, in shifts and in scrolls.
Presenter ShiftingPresenter(ColourMode mode) {
  Presenter p;
  p.mode = mode;
  p.shiftCells = true;
  p.scrollRows = true;
  return p;
}

// A slide of a rectangle that neither starts nor ends at the picture's
// edges, in a terminal with margins on every side: each frame shows the page,
// the margins stay, and the rows are shifted rather than drawn again.
TEST(Presenter, SlidesShiftRowsInPlaceAndLeaveTheRestAsItWas) {
  struct Done {};
  test::ResetGlobals();
  ScriptedPlatform sys;
  // Page 0 gets small letters and page 1 capitals, in patterns that change along rows and columns,
  // so a shift by the wrong amount or from the wrong row shows.
  for (int page = 0; page <= 1; ++page) {
    SelectPage(static_cast<uint8_t>(page));
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const auto ch = static_cast<uint8_t>(page == 0 ? 'a' + (r + c) % 26 : 'A' + (r * 3 + c) % 26);
        // The background is c % 8 and the foreground runs from 8 to 15, so the largest attribute
        // is 0x7F and no cell blinks.
        WriteAt(static_cast<uint8_t>(r), static_cast<uint8_t>(c), static_cast<uint8_t>(0x10 * (c % 8) + 15 - r % 8),
                std::string(1, static_cast<char>(ch)));
      }
    }
  }
  SelectPage(0);
  const TermSize size{29, 86};
  for (const bool left : {true, false}) {
    test::PresentingPlatform watch(sys, ShiftingPresenter(ColourMode::Direct));
    watch.size = size;
    FakeTerminal t(size.rows, size.cols);
    int frames = 0;
    watch.onFrame = [&](const std::string& bytes, const Frame& f, uint16_t) {
      t.Feed(bytes);
      ++frames;
      ExpectShows(t, f.page, 2, 3);
      for (int r = 1; r <= size.rows; ++r) {
        // 86 columns leave (86 - 80) / 2 = 3 on each side. A shift that ran on past the picture
        // would push these cells or uncover them.
        for (const int c : {1, 2, 3, 84, 85, 86}) ASSERT_EQ(t.At(r, c).bg, 0) << "margin " << r << "," << c;
      }
    };
    SetPlatform(&watch);
    watch.Present(0);
    // The first frame is complete by now, so the difference below counts the slide alone.
    const int before = t.shifts;
    if (left) {
      SlideLeft(1, 0, 6, 9, 11, 40, 2, 10);
    } else {
      SlideRight(1, 0, 6, 9, 11, 40, 1, 10);
    }
    // watch ends with this pass of the loop, so it must not stay installed as the platform.
    SetPlatform(nullptr);
    // A failed ASSERT inside the frame hook leaves just that function; this line ends the test for
    // it.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(frames, 20);
    // Eleven rows with at least ten shift sequences each make 110.
    EXPECT_GE(t.shifts - before, 11 * 10) << "the slide's rows were drawn again, not shifted";
  }
}

// The page with rows top..bottom of columns left..right moved `by` rows
// (negative: up): each takes what the row `by` above it held.
Page MovedRows(const Page& page, int by, int top, int bottom, int left, int right) {
  Page next = page;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const int i = ((r - by - 1) * kScreenCols + c - 1) * 2;
      Put(next, r, c, page[i], page[i + 1]);
    }
  }
  return next;
}

// Rows that move up or down a line inside a band, beside columns that stay:
// the band scrolls, the columns beside it and the row that scrolls in are
// drawn again, and the margins keep the border colour.
TEST(Presenter, RowsThatMoveALineScrollWithinARegion) {
  const TermSize size{29, 86};
  Page page = BlankPage(0x17);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 20; c <= 70; ++c)
      Put(page, r, c, static_cast<uint8_t>(c % 2 ? 223 : 'A' + r), static_cast<uint8_t>(0x10 * (r % 8) + 15 - c % 8));
  }
  Presenter p = ShiftingPresenter(ColourMode::Direct);
  FakeTerminal t(size.rows, size.cols);
  const auto framed = [&](const Page& pg) {
    Frame f = MakeFrame(pg, size);
    f.border = 4;
    return f;
  };
  t.Feed(PresentFrame(p, framed(page)));
  for (const int by : {-1, 1, -1}) {
    page = MovedRows(page, by, 4, 20, 20, 70);
    const int scrolls = t.scrolls;
    const std::string out = PresentFrame(p, framed(page));
    t.Feed(out);
    ExpectShows(t, page, 2, 3);
    EXPECT_EQ(t.scrolls, scrolls + 1);
    for (int r = 1; r <= size.rows; ++r) {
      for (const int c : {1, 2, 3, 84, 85, 86}) ASSERT_EQ(t.At(r, c).bg, 4) << "margin " << r << "," << c;
    }
    Presenter fresh;
    EXPECT_LT(out.size(), PresentFrame(fresh, framed(page)).size() / 4);
  }
}

// A block of rows that moves up or down a line beside columns that stay, each
// row of them its own: on a terminal with left and right margins the block
// alone scrolls, and nothing beside it is drawn again; on one without, the
// same frames end in the same picture.
TEST(Presenter, BlocksBesideColumnsThatStayScrollWithinMargins) {
  const TermSize size{29, 86};
  Page page = BlankPage(0x17);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool moving = c >= 28 && c <= 75;
      Put(page, r, c, static_cast<uint8_t>(moving ? (c % 2 ? 223 : 'A' + r) : 'a' + (r * 7 + c) % 26),
          static_cast<uint8_t>(moving ? 0x10 * (r % 8) + 15 - c % 8 : 0x1E));
    }
  }
  Presenter withMargins = ShiftingPresenter(ColourMode::Direct);
  withMargins.scrollColumns = true;
  Presenter without = ShiftingPresenter(ColourMode::Direct);
  FakeTerminal t(size.rows, size.cols);
  FakeTerminal u(size.rows, size.cols);
  const auto framed = [&](const Page& pg) {
    Frame f = MakeFrame(pg, size);
    f.border = 4;
    return f;
  };
  t.Feed(PresentFrame(withMargins, framed(page)));
  u.Feed(PresentFrame(without, framed(page)));
  for (const int by : {-1, -1, 1, -1}) {
    page = MovedRows(page, by, 4, 22, 28, 75);
    const int blocks = t.blockScrolls;
    const int written = t.glyphsWritten;
    const std::string out = PresentFrame(withMargins, framed(page));
    const std::string plain = PresentFrame(without, framed(page));
    t.Feed(out);
    u.Feed(plain);
    ExpectShows(t, page, 2, 3);
    ExpectShows(u, page, 2, 3);
    ExpectMargin(t, size, 4);
    ExpectMargin(u, size, 4);
    EXPECT_EQ(t.blockScrolls, blocks + 1);
    EXPECT_EQ(u.blockScrolls, 0);
    // Only the block's row that scrolls in is drawn again.
    EXPECT_LE(t.glyphsWritten - written, 48);
    EXPECT_LT(out.size(), plain.size());
    EXPECT_EQ(out.find("\x1b[?69h"), out.rfind("\x1b[?69h"));
    EXPECT_NE(out.find("\x1b[?69l"), std::string::npos) << "the margins' mode left on";
  }
}

struct ReplayCase {
  const char* name;
  ColourMode mode;
  bool legacy;
  bool columns = false;  // the terminal has left and right margins
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class DemoGameReplay : public ::testing::TestWithParam<ReplayCase> {};

// A whole demo game at normal speed, every frame presented on a terminal
// with margins that keeps up, shifting and scrolling where that is shorter:
// the terminal looks exactly as it does when fed the same frames by a
// presenter that may do neither. Direct colour is checked after every frame
// that sends anything, the page as well, cell by cell, to the end of the
// game; the other modes and glyph sets, which shift and scroll by the same
// code, through the first 2500 frames (the titles, the board, some rounds).
TEST_P(DemoGameReplay, EveryFrameLooksAsWithoutShiftsOrScrolls) {
  struct Done {};
  const ReplayCase& c = GetParam();
  const bool wholeGame = c.mode == ColourMode::Direct && !c.legacy;
  test::ResetGlobals();
  ScriptedPlatform sys;
  sys.args = {"DS"};
  Presenter shifting = ShiftingPresenter(c.mode);
  if (c.legacy) shifting.glyphs = &XtermLegacyGlyphs();
  shifting.scrollColumns = c.columns;
  Presenter plain = shifting;
  plain.shiftCells = false;
  plain.scrollRows = false;
  plain.scrollColumns = false;
  test::PresentingPlatform watch(sys, shifting);
  const TermSize size{27, 82};
  watch.size = size;
  FakeTerminal t(size.rows, size.cols);
  FakeTerminal ref(size.rows, size.cols);
  size_t frames = 0, sent = 0, plainSent = 0;
  bool failed = false;
  watch.onFrame = [&](const std::string& bytes, const Frame& f, uint16_t) {
    if (failed) return;
    ++frames;
    sent += bytes.size();
    t.Feed(bytes);
    const std::string plainBytes = PresentFrame(plain, f);
    plainSent += plainBytes.size();
    ref.Feed(plainBytes);
    if (bytes.empty() && plainBytes.empty()) return;
    SCOPED_TRACE("frame " + std::to_string(frames));
    ExpectSameLook(t, ref, size.rows, size.cols, c.mode == ColourMode::Mono);
    if (wholeGame) ExpectShows(t, f.page, 1, 1);
    failed = HasFailure();
  };
  SetPlatform(&watch);
  sys.onPoll = [&] {
    if (failed || test::ScreenHas("Play again?") || (!wholeGame && frames >= 2500)) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  SetPlatform(nullptr);
  ExpectSameLook(t, ref, size.rows, size.cols, c.mode == ColourMode::Mono);
  EXPECT_GE(frames, 2500u);
  EXPECT_GT(t.shifts, 1000);
  EXPECT_GT(t.scrolls, 5);
  if (c.columns) {
    EXPECT_GT(t.blockScrolls, 5);
  } else {
    EXPECT_EQ(t.blockScrolls, 0);
  }
  EXPECT_LT(sent, plainSent);
}

// A whole demo game at normal speed on a terminal resized again and again
// at its prompts and during its animations: after every frame each cell of
// the picture shows the page and the margin shows the border colour, whether
// the last frame before the resize left reverse video on or not.
TEST(Presenter, ResizesAtEveryKindOfWaitLeaveNoCellWrong) {
  struct Done {};
  test::ResetGlobals();
  ScriptedPlatform sys;
  sys.args = {"DS"};
  test::PresentingPlatform watch(sys, ShiftingPresenter(ColourMode::Direct));
  const TermSize sizes[] = {{30, 100}, {25, 80}, {27, 81}, {26, 90}, {25, 80}};
  const std::string kinds[] = {"next player", "push or stop", "animation"};
  const auto kindNow = [](uint16_t waitMs) -> std::string {
    if (test::ScreenHas("'s turn.")) return "next player";
    if (test::ScreenHas("-Stop")) return "push or stop";
    return waitMs != 10 && waitMs != 0 ? "animation" : "other";
  };
  FakeTerminal t(kScreenRows, kScreenCols);
  int resizes = 0, reversedAtResize = 0, framesSince = 0;
  std::map<std::string, int> byKind;
  bool failed = false;
  watch.onFrame = [&](const std::string& bytes, const Frame& f, uint16_t waitMs) {
    if (failed) return;
    t.Feed(bytes);
    ++framesSince;
    if (!bytes.empty()) {
      SCOPED_TRACE("after resize " + std::to_string(resizes) + " to " + std::to_string(f.size.cols) + "x" +
                   std::to_string(f.size.rows));
      ExpectShows(t, f.page, (f.size.rows - kScreenRows) / 2, (f.size.cols - kScreenCols) / 2);
      ExpectMargin(t, f.size, f.border);
      failed = HasFailure();
    }
    // Now and then at each kind of wait, the window changes size.
    const std::string kind = kindNow(waitMs);
    if (framesSince < 20 || kind == "other") return;
    framesSince = 0;
    ++byKind[kind];
    if (t.reversePen()) ++reversedAtResize;
    const TermSize to = sizes[resizes % std::size(sizes)];
    ++resizes;
    t.Resize(to.rows, to.cols);
    watch.size = to;
    InvalidatePresenter(watch.presenter);
  };
  SetPlatform(&watch);
  sys.onPoll = [&] {
    if (failed || test::ScreenHas("Play again?")) throw Done{};
  };
  EXPECT_THROW(RunSession(), Done);
  SetPlatform(nullptr);
  EXPECT_FALSE(failed);
  EXPECT_GE(resizes, 50);
  for (const std::string& kind : kinds) EXPECT_GE(byKind[kind], 10) << kind;
  EXPECT_GT(reversedAtResize, 0);
  EXPECT_LT(reversedAtResize, resizes);
}

// clang-format off
const ReplayCase kReplays[] = {
    {"direct", ColourMode::Direct, false},       {"palette256", ColourMode::Palette256, false},
    {"ansi16", ColourMode::Ansi16, false},       {"ansi8", ColourMode::Ansi8, false},
    {"mono", ColourMode::Mono, false},           {"direct_legacy_glyphs", ColourMode::Direct, true},
    {"direct_margins", ColourMode::Direct, false, true},
    {"ansi16_margins", ColourMode::Ansi16, false, true},
    {"mono_margins", ColourMode::Mono, false, true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Modes, DemoGameReplay, ::testing::ValuesIn(kReplays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dd
