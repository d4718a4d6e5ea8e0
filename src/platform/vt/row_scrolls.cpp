#include "platform/vt/row_scrolls.h"

#include <algorithm>

#include "platform/vt/margin.h"

namespace dd {

namespace {

// Below this many cells gained scrolling never pays for its sequences and
// the row that scrolls in.
constexpr int kLeastScrollGain = 40;

int RowMatches(const Presenter& p, int shownRow, const RowWant& want) {
  int n = 0;
  for (int c = 0; c < kScreenCols; ++c) n += int{Matches(p.shown[shownRow * kScreenCols + c], want.values[c])};
  return n;
}

// The band of rows where scrolling what is shown by one row brings the most
// cells to what they should be.
Band BestBand(const Presenter& p, const std::array<RowWant, kScreenRows>& want, int by) {
  Band best{.top = 0, .bottom = -1, .by = by, .gain = 0};
  int runStart = 0, run = 0;
  const int lo = by > 0 ? 1 : 0;
  const int hi = by > 0 ? kScreenRows : kScreenRows - 1;
  for (int r = lo; r < hi; ++r) {
    if (run <= 0) {
      run = 0;
      runStart = r;
    }
    run += RowMatches(p, r - by, want[r]) - RowMatches(p, r, want[r]);
    if (run > best.gain) best = {.top = runStart, .bottom = r, .by = by, .gain = run};
  }
  if (best.gain <= 0) return Band{};
  const int blank = by > 0 ? --best.top : ++best.bottom;
  best.gain -= RowMatches(p, blank, want[blank]);
  return best;
}

// The region is set, the cursor put on its edge, one line feed (or reverse
// index) scrolls it, and the region is given back to the whole screen.
void ScrollBand(Presenter& p, std::string& out, const Band& band, const Geometry& g, bool& inAlternate) {
  if (inAlternate) {
    out += p.glyphs->leaveAlternate;
    inAlternate = false;
  }
  const int top = g.top + band.top + 1;
  const int bottom = g.top + band.bottom + 1;
  out += "\x1b[";
  AppendInt(out, top);
  out += ';';
  AppendInt(out, bottom);
  out += 'r';
  if (band.by < 0) {
    AppendCup(out, bottom, 1);
    out += '\n';
  } else {
    AppendCup(out, top, 1);
    out += "\x1bM";
  }
  out += "\x1b[r";  // the cursor goes home
  p.atRow = 1;
  p.atCol = 1;
  uint32_t* rows = &p.shown[band.top * kScreenCols];
  const int cells = (band.bottom - band.top) * kScreenCols;
  if (band.by < 0) {
    std::copy_n(rows + kScreenCols, cells, rows);
    std::fill_n(rows + cells, kScreenCols, 0);
  } else {
    std::copy_backward(rows, rows + cells, rows + cells + kScreenCols);
    std::fill_n(rows, kScreenCols, 0);
  }
  DrawRowMargins(p, out, band.by < 0 ? bottom : top, g);
}

}  // namespace

Band BestScroll(const Presenter& p, const std::array<RowWant, kScreenRows>& want) {
  Band band;
  for (const int by : {-1, 1}) {
    const Band b = BestBand(p, want, by);
    if (b.gain > band.gain) band = b;
  }
  return band.gain >= kLeastScrollGain ? band : Band{};
}

void DrawBand(Presenter& p, std::string& out, const Band& band, const std::array<RowWant, kScreenRows>& want,
              const Geometry& g, bool& inAlternate) {
  Presenter plain = p;
  bool plainAlternate = inAlternate;
  std::string plainOut;
  for (int r = band.top; r <= band.bottom; ++r) DrawRowIfChanged(plain, plainOut, r, want[r], g, plainAlternate);
  std::string scrolled;
  ScrollBand(p, scrolled, band, g, inAlternate);
  for (int r = band.top; r <= band.bottom; ++r) DrawRowIfChanged(p, scrolled, r, want[r], g, inAlternate);
  if (plainOut.size() <= scrolled.size()) {
    p = plain;
    inAlternate = plainAlternate;
    out += plainOut;
  } else {
    out += scrolled;
  }
}

}  // namespace dd
