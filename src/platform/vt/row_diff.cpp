#include "platform/vt/row_diff.h"

#include <algorithm>
#include <span>

#include "platform/vt/pen_plan.h"
#include "platform/vt/row_shifts.h"

namespace dd {

namespace {

// The pens for the cells of row r that are to be drawn, planned over the
// whole row (by column; the other columns are left as they are).
using RowPens = std::array<Pen, kScreenCols>;

void PlanRowPens(const Presenter& p, int r, const RowWant& want, RowPens& plan) {
  std::array<CellColours, kScreenCols> cells;
  std::array<int, kScreenCols> cols;
  size_t n = 0;
  for (int c = 0; c < kScreenCols; ++c) {
    if (p.shown[r * kScreenCols + c] == want.values[c]) continue;
    const Look& look = want.looks[c];
    cells[n] = CellColours{look.fg == kAnyFg ? -1 : look.fg, look.bg};
    cols[n++] = c;
  }
  std::array<Pen, kScreenCols> pens;
  PlanPens(Pen{p.fg, p.bg, p.reverse}, std::span(cells.data(), n), p.swapColours && ReverseUsable(p.mode), PenCost,
           &p.mode, std::span(pens.data(), n));
  for (size_t i = 0; i < n; ++i) plan[static_cast<size_t>(cols[i])] = pens[i];
}

// Writes the cells of picture row r that differ from what is shown.
void DrawRowCells(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g, bool& inAlternate) {
  const GlyphSet& glyphs = *p.glyphs;
  const int termRow = g.top + r + 1;
  RowPens plan;
  PlanRowPens(p, r, want, plan);
  for (int c = 0; c < kScreenCols; ++c) {
    const int idx = r * kScreenCols + c;
    if (p.shown[idx] == want.values[c]) continue;
    const Look& look = want.looks[c];
    const int termCol = g.left + c + 1;
    MoveTo(p, out, termRow, termCol, g, inAlternate);
    p.shown[idx] = want.values[c];
    const Pen& pen = plan[static_cast<size_t>(c)];
    const Pen now{p.fg, p.bg, p.reverse};
    if (!(pen == now)) {
      out += "\x1b[";
      out += PenParamsFrom(now, pen, p.mode);
      out += 'm';
      p.fg = pen.fg;
      p.bg = pen.bg;
      p.reverse = pen.reverse;
    }
    if (glyphs.alternate[look.glyph] != inAlternate) {
      inAlternate = !inAlternate;
      out += inAlternate ? glyphs.enterAlternate : glyphs.leaveAlternate;
    }
    out += glyphs.text[look.glyph];
    // Past the last column the terminal waits to wrap, and not every
    // terminal agrees on what comes next: the position is not certain.
    p.atRow = termCol < p.size.cols ? termRow : 0;
    p.atCol = termCol + 1;
  }
}

// What the presenter knows about the terminal and one row of it, to try two
// ways of drawing the row and keep the shorter.
struct RowState {
  int fg, bg, atRow, atCol;
  bool reverse, inAlternate;
  std::array<uint32_t, kScreenCols> shown;
};

RowState SaveRow(const Presenter& p, int r, bool inAlternate) {
  RowState s{p.fg, p.bg, p.atRow, p.atCol, p.reverse, inAlternate, {}};
  std::copy_n(&p.shown[r * kScreenCols], kScreenCols, s.shown.begin());
  return s;
}

void LoadRow(Presenter& p, int r, bool& inAlternate, const RowState& s) {
  p.fg = s.fg;
  p.bg = s.bg;
  p.reverse = s.reverse;
  p.atRow = s.atRow;
  p.atCol = s.atCol;
  inAlternate = s.inAlternate;
  std::copy(s.shown.begin(), s.shown.end(), &p.shown[r * kScreenCols]);
}

// The row drawn cell by cell, or its cells shifted first where that comes
// out shorter.
void DrawRow(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g, bool& inAlternate) {
  const Shift best = p.shiftCells ? BestShift(&p.shown[r * kScreenCols], want) : Shift{};
  if (best.gain == 0) {
    DrawRowCells(p, out, r, want, g, inAlternate);
    return;
  }
  const RowState before = SaveRow(p, r, inAlternate);
  std::string plain;
  DrawRowCells(p, plain, r, want, g, inAlternate);
  const RowState afterPlain = SaveRow(p, r, inAlternate);
  LoadRow(p, r, inAlternate, before);
  std::string shifted;
  ShiftRow(p, shifted, r, best, g, inAlternate);
  DrawRowCells(p, shifted, r, want, g, inAlternate);
  if (shifted.size() < plain.size()) {
    out += shifted;
  } else {
    LoadRow(p, r, inAlternate, afterPlain);
    out += plain;
  }
}

}  // namespace

void DrawRowIfChanged(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g,
                      bool& inAlternate) {
  if (!std::equal(want.values.begin(), want.values.end(), &p.shown[r * kScreenCols])) {
    DrawRow(p, out, r, want, g, inAlternate);
  }
}

}  // namespace dd
