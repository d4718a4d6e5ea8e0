#include "platform/vt/presenter.h"

#include <algorithm>
#include <charconv>

#include "platform/screen/cp437.h"

namespace dd {

namespace {

// PC colour number (0..7) to the ANSI colour of the same name.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kPens = 256;  // foreground 0..15, background 0..15
constexpr uint32_t kKnown = 1u << 16;

// DECSCUSR parameters: the PC's cursors blink.
constexpr int kStyleOwn = 0;
constexpr int kStyleBlock = 1;
constexpr int kStyleUnderline = 3;

int MakePen(int foreground, int background) { return foreground | (background << 4); }

void AppendInt(std::string& out, int value) {
  char buf[12];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendInt(out, row);
  out += ';';
  AppendInt(out, col);
  out += 'H';
}

void AppendRgb(std::string& out, int layer, int colour) {
  const Rgb c = kTextPalette[colour & 15];
  AppendInt(out, layer);
  out += ";2;";
  AppendInt(out, c.r);
  out += ';';
  AppendInt(out, c.g);
  out += ';';
  AppendInt(out, c.b);
}

// The SGR parameters of a pen, without the introducer and the final 'm'.
std::string PenParams(int pen, ColourMode mode) {
  const int fg = pen & 15;
  const int bg = (pen >> 4) & 15;
  std::string out;
  switch (mode) {
    case ColourMode::Direct:
      AppendRgb(out, 38, fg);
      out += ';';
      AppendRgb(out, 48, bg);
      break;
    case ColourMode::Ansi16:
      AppendInt(out, fg < 8 ? 30 + kAnsiOf[fg] : 90 + kAnsiOf[fg - 8]);
      out += ';';
      AppendInt(out, bg < 8 ? 40 + kAnsiOf[bg] : 100 + kAnsiOf[bg - 8]);
      break;
    case ColourMode::Ansi8:
      out += fg >= 8 ? "0;1;" : "0;";
      AppendInt(out, 30 + kAnsiOf[fg & 7]);
      out += ';';
      AppendInt(out, 40 + kAnsiOf[bg & 7]);
      break;
    case ColourMode::Mono:
      out += '0';
      if (fg >= 8) out += ";1";
      if (bg != 0) out += ";7";
      break;
  }
  return out;
}

using PenTable = std::array<std::string, kPens>;

PenTable BuildPenTable(ColourMode mode) {
  PenTable t;
  for (int pen = 0; pen < kPens; ++pen) t[pen] = "\x1b[" + PenParams(pen, mode) + "m";
  return t;
}

const std::string& PenSgr(int pen, ColourMode mode) {
  static const std::array<PenTable, 4> tables = {BuildPenTable(ColourMode::Direct), BuildPenTable(ColourMode::Ansi16),
                                                 BuildPenTable(ColourMode::Ansi8), BuildPenTable(ColourMode::Mono)};
  return tables[static_cast<size_t>(mode)][pen & 0xFF];
}

// Pens that look the same in a mode share one key, so no SGR is sent for a
// change that would not show.
int PenKey(int pen, ColourMode mode) {
  if (mode != ColourMode::Mono) return pen;
  const int fg = pen & 15;
  const int bg = (pen >> 4) & 15;
  return (fg >= 8 ? 1 : 0) | (bg != 0 ? 2 : 0);
}

bool BlankGlyph(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

struct Look {
  uint8_t glyph;
  int pen;
};

// How a cell looks in the given blink phase.
Look CellLook(uint8_t ch, uint8_t attr, bool blinkVisible, ColourMode mode) {
  int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  uint8_t glyph = ch;
  if ((attr & 0x80) != 0 && !blinkVisible) fg = bg;
  // A monochrome screen cannot draw a glyph in its background's colour.
  if (mode == ColourMode::Mono && fg == bg) glyph = ' ';
  return {glyph, MakePen(fg, bg)};
}

uint32_t ShownValue(const Look& look) { return kKnown | look.glyph | (static_cast<uint32_t>(look.pen) << 8); }

struct Geometry {
  int top;   // terminal rows above the picture
  int left;  // terminal columns left of it
};

Geometry Place(TermSize size) { return {(size.rows - kScreenRows) / 2, (size.cols - kScreenCols) / 2}; }

void AppendSpaces(std::string& out, int n) { out.append(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string DrawMargin(Presenter& p, TermSize size, Geometry g) {
  std::string out;
  const int pen = p.mode == ColourMode::Mono ? MakePen(7, 0) : MakePen(p.border, p.border);
  out += PenSgr(pen, p.mode);
  for (int r = 1; r <= size.rows; ++r) {
    const bool pictureRow = r > g.top && r <= g.top + kScreenRows;
    if (!pictureRow) {
      AppendCup(out, r, 1);
      AppendSpaces(out, size.cols);
      continue;
    }
    if (g.left > 0) {
      AppendCup(out, r, 1);
      AppendSpaces(out, g.left);
    }
    const int right = size.cols - g.left - kScreenCols;
    if (right > 0) {
      AppendCup(out, r, g.left + kScreenCols + 1);
      AppendSpaces(out, right);
    }
  }
  p.pen = -1;
  p.atRow = 0;
  return out;
}

std::string DrawTooSmall(Presenter& p, TermSize size) {
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  p.pen = -1;
  p.cursorVisible = 0;
  const std::string message = TooSmallMessage(size);
  // In a very narrow terminal the message goes on two lines.
  std::string lines[2] = {message, ""};
  if (static_cast<int>(message.size()) > size.cols) {
    const size_t cut = message.find("; ");
    lines[0] = message.substr(0, cut + 1);
    lines[1] = message.substr(cut + 2);
  }
  const int count = lines[1].empty() ? 1 : 2;
  const int firstRow = std::max(1, (size.rows - count) / 2 + 1);
  for (int i = 0; i < count; ++i) {
    std::string text = lines[i].substr(0, static_cast<size_t>(std::max(size.cols, 0)));
    const int col = std::max(1, (size.cols - static_cast<int>(text.size())) / 2 + 1);
    AppendCup(out, firstRow + i, col);
    out += text;
  }
  p.atRow = 0;
  return out;
}

int CursorStyleFor(uint16_t shape) {
  if (shape == kUnderlineCursor) return kStyleUnderline;
  if (shape == kBlockCursor) return kStyleBlock;
  return kStyleOwn;
}

}  // namespace

void InvalidatePresenter(Presenter& presenter) { presenter.valid = false; }

std::string TooSmallMessage(TermSize size) {
  return "Dicedare needs 80x25; this terminal is " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
         ".";
}

std::string SgrForColours(uint8_t foreground, uint8_t background, ColourMode mode) {
  return PenSgr(MakePen(foreground & 15, background & 15), mode);
}

bool PageBlinks(PageView page) {
  for (int i = 0; i < kPageCells; ++i) {
    const uint8_t ch = page[i * 2];
    const uint8_t attr = page[i * 2 + 1];
    if ((attr & 0x80) != 0 && !BlankGlyph(ch) && (attr & 15) != ((attr >> 4) & 7)) return true;
  }
  return false;
}

std::string PresentFrame(Presenter& p, const Frame& f) {
  std::string out;
  const bool fits = f.size.rows >= kScreenRows && f.size.cols >= kScreenCols;
  if (!p.valid || !(p.size == f.size)) {
    p.valid = true;
    p.size = f.size;
    p.tooSmall = !fits;
    p.shown.fill(0);
    p.border = -1;
    p.atRow = 0;
    p.pen = -1;
    if (!fits) return DrawTooSmall(p, f.size);
  }
  if (p.tooSmall) return out;

  const Geometry g = Place(f.size);
  if (p.border != f.border) {
    p.border = f.border;
    out += DrawMargin(p, f.size, g);
  }

  std::string cells;
  for (int r = 0; r < kScreenRows; ++r) {
    const int termRow = g.top + r + 1;
    for (int c = 0; c < kScreenCols; ++c) {
      const int idx = r * kScreenCols + c;
      const Look look = CellLook(f.page[idx * 2], f.page[idx * 2 + 1], f.blinkVisible, p.mode);
      const uint32_t want = ShownValue(look);
      if (p.shown[idx] == want) continue;
      p.shown[idx] = want;
      const int termCol = g.left + c + 1;
      if (p.atRow != termRow || p.atCol != termCol) AppendCup(cells, termRow, termCol);
      if (p.pen < 0 || PenKey(p.pen, p.mode) != PenKey(look.pen, p.mode)) {
        cells += PenSgr(look.pen, p.mode);
        p.pen = look.pen;
      }
      cells += Cp437Utf8(look.glyph);
      // Past the last column the terminal waits to wrap: its position is
      // no longer certain.
      p.atRow = termCol < f.size.cols ? termRow : 0;
      p.atCol = termCol + 1;
    }
  }

  const bool wantVisible = (f.cursorShape & HiddenCursor) == 0;
  if (!cells.empty() && p.cursorVisible != 0) {
    out += "\x1b[?25l";  // no cursor running across the picture while it is drawn
    p.cursorVisible = 0;
  }
  out += cells;
  if (wantVisible) {
    const int style = CursorStyleFor(f.cursorShape);
    if (style != p.cursorStyle) {
      out += "\x1b[";
      AppendInt(out, style);
      out += " q";
      p.cursorStyle = style;
      if (style != kStyleOwn) p.styleChanged = true;
    }
    const int row = g.top + std::clamp(f.cursorRow, 1, kScreenRows);
    const int col = g.left + std::clamp(f.cursorCol, 1, kScreenCols);
    if (p.atRow != row || p.atCol != col) {
      AppendCup(out, row, col);
      p.atRow = row;
      p.atCol = col;
    }
    if (p.cursorVisible != 1) {
      out += "\x1b[?25h";
      p.cursorVisible = 1;
    }
  } else if (p.cursorVisible != 0) {
    out += "\x1b[?25l";
    p.cursorVisible = 0;
  }
  return out;
}

std::string RenderPageLines(PageView page, int rows, ColourMode mode) {
  std::string out;
  rows = std::clamp(rows, 0, kScreenRows);
  for (int r = 0; r < rows; ++r) {
    int lastKey = -1;
    for (int c = 0; c < kScreenCols; ++c) {
      const int idx = r * kScreenCols + c;
      const uint8_t attr = page[idx * 2 + 1];
      const Look look = CellLook(page[idx * 2], attr, true, mode);
      const bool blink = (attr & 0x80) != 0;
      // The terminal blinks what stays behind; nobody is left to do it.
      const int key = PenKey(look.pen, mode) | (blink ? 0x100 : 0);
      if (key != lastKey) {
        std::string sgr = PenSgr(look.pen, mode);
        if (blink) sgr.insert(sgr.size() - 1, ";5");
        out += sgr;
        lastKey = key;
      }
      out += Cp437Utf8(look.glyph);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace dd
