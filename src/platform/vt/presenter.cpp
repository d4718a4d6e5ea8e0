/*
 * Turns a frame into the bytes that change the terminal from what the Presenter record says it
 * shows. PresentFrame first resets that record if it is invalid or the size has changed, then adds
 * the margin, the differing cells and the cursor, in that order. The record is updated while the
 * string is being built, not when it is sent. So every returned string must reach the terminal
 * whole and in order, or the presenter must be invalidated.
 */
#include "platform/vt/presenter.h"

#include <algorithm>

#include "platform/vt/margin.h"
#include "platform/vt/row_scrolls.h"

namespace dd {

namespace {

// DECSCUSR parameters: the PC's cursors blink.
constexpr int kStyleOwn = 0;
constexpr int kStyleBlock = 1;
constexpr int kStyleUnderline = 3;

// Half of the spare rows and columns goes before the picture, and an odd one falls after it: 30
// rows leave 5 spare, so top is 2. Use it only when the picture fits.
Geometry Place(TermSize size) { return {(size.rows - kScreenRows) / 2, (size.cols - kScreenCols) / 2}; }

std::string DrawTooSmall(Presenter& p, TermSize size) {
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  p.fg = p.bg = -1;
  p.reverse = false;
  p.cursorVisible = 0;
  const std::string message = TooSmallMessage(size);
  // In a very narrow terminal the message goes on two lines.
  std::string lines[2] = {message, ""};
  if (static_cast<int>(message.size()) > size.cols) {
    // The cut keeps the semicolon on the first line and drops the space after it.
    const size_t cut = message.find("; ");
    lines[0] = message.substr(0, cut + 1);
    lines[1] = message.substr(cut + 2);
  }
  const int count = lines[1].empty() ? 1 : 2;
  // Terminal rows count from 1: one line in 10 rows goes on (10 - 1) / 2 + 1 = 5. The max keeps
  // the position valid when there are fewer rows than lines.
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

// A new terminal, or one whose picture cannot be trusted: nothing on it is
// known.
void StartOver(Presenter& p, TermSize size, bool fits) {
  p.valid = true;
  p.size = size;
  p.tooSmall = !fits;
  p.shown.fill(0);
  p.border = -1;
  p.atRow = 0;
  p.fg = p.bg = -1;
  p.reverse = false;
}

// The cells of the picture that differ from what is shown, rows scrolled
// where that is shorter.
std::string DrawCells(Presenter& p, const Frame& f, const Geometry& g) {
  const GlyphSet& glyphs = *p.glyphs;
  bool inAlternate = false;  // each frame leaves the terminal in its normal set
  std::string cells;
  std::array<RowWant, kScreenRows> want;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      want[r].looks[c] = PageCellLook(f.page, r * kScreenCols + c, f.blinkVisible, p.mode, glyphs);
      want[r].values[c] = ShownValue(want[r].looks[c]);
    }
  }
  // A scroll is judged over the whole picture, so every row's wanted values must be ready before
  // the first row is drawn.
  const Band band = p.scrollRows ? BestScroll(p, want) : Band{};
  for (int r = 0; r < kScreenRows; ++r) {
    if (band.gain > 0 && r == band.top) {
      DrawBand(p, cells, band, want, g, inAlternate);
      // DrawBand has dealt with all rows of the band; the loop's own step then moves to the row
      // below it.
      r = band.bottom;
      continue;
    }
    DrawRowIfChanged(p, cells, r, want[r], g, inAlternate);
  }
  if (inAlternate) cells += glyphs.leaveAlternate;
  return cells;
}

// The cursor in its shape and place, or hidden.
void PlaceCursor(Presenter& p, std::string& out, const Frame& f, const Geometry& g) {
  if ((f.cursorShape & HiddenCursor) != 0) {
    if (p.cursorVisible != 0) {
      out += "\x1b[?25l";
      p.cursorVisible = 0;
    }
    return;
  }
  const int style = CursorStyleFor(f.cursorShape);
  if (style != p.cursorStyle) {
    out += "\x1b[";
    AppendInt(out, style);
    out += " q";
    p.cursorStyle = style;
    if (style != kStyleOwn) p.styleChanged = true;
  }
  // The frame's cursor counts from 1 and g.top is the number of rows above the picture, so with
  // top 2 cursor row 1 is terminal row 3.
  const int row = g.top + std::clamp(f.cursorRow, 1, kScreenRows);
  const int col = g.left + std::clamp(f.cursorCol, 1, kScreenCols);
  MoveTo(p, out, row, col, g, false);
  if (p.cursorVisible != 1) {
    out += "\x1b[?25h";
    p.cursorVisible = 1;
  }
}

}  // namespace

void InvalidatePresenter(Presenter& presenter) { presenter.valid = false; }

void SetPresenterMonochrome(Presenter& presenter, ColourMode terminalMode, bool on) {
  const ColourMode mode = on ? ColourMode::Mono : terminalMode;
  if (presenter.mode == mode) return;
  presenter.mode = mode;
  InvalidatePresenter(presenter);
}

std::string TooSmallMessage(TermSize size) {
  return "Dicedare needs 80x25; this terminal is " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ".";
}

std::string PresentFrame(Presenter& p, const Frame& f) {
  const bool fits = f.size.rows >= kScreenRows && f.size.cols >= kScreenCols;
  if (!p.valid || !(p.size == f.size)) {
    StartOver(p, f.size, fits);
    if (!fits) return DrawTooSmall(p, f.size);
  }
  std::string out;
  // The message was sent when this size was first seen; nothing more goes out until the size
  // changes or the presenter is invalidated.
  if (p.tooSmall) return out;

  const Geometry g = Place(f.size);
  // After StartOver the border is -1, which no frame's border equals, so the margin is drawn
  // again.
  if (p.border != f.border) {
    p.border = f.border;
    out += DrawMargin(p, f.size, g);
  }
  // Built apart from out, because the cursor is hidden only if some cell changes, and that
  // sequence must come before the cells.
  const std::string cells = DrawCells(p, f, g);
  if (!cells.empty() && p.cursorVisible != 0) {
    out += "\x1b[?25l";  // no cursor running across the picture while it is drawn
    p.cursorVisible = 0;
  }
  out += cells;
  PlaceCursor(p, out, f, g);
  return out;
}

}  // namespace dd
