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

// What scrolling rows r - by to r brings and loses, column by column.
using GainRow = std::array<int, kScreenCols>;

GainRow ColumnGains(const Presenter& p, const RowWant& want, int r, int by) {
  GainRow gains;
  for (int c = 0; c < kScreenCols; ++c) {
    gains[c] = int{Matches(p.shown[(r - by) * kScreenCols + c], want.values[c])} -
               int{Matches(p.shown[r * kScreenCols + c], want.values[c])};
  }
  return gains;
}

// The run of columns with the largest sum (Kadane's): its first, last and sum.
struct Run {
  int first = 0, last = -1, sum = 0;
};

Run BestRun(const GainRow& sums) {
  Run best, now;
  for (int c = 0; c < kScreenCols; ++c) {
    if (now.sum <= 0) now = Run{c, c - 1, 0};
    now.sum += sums[c];
    now.last = c;
    if (now.sum > best.sum) best = now;
  }
  return best;
}

// The block of rows and columns where scrolling what is shown by one row
// brings the most cells to what they should be: for each first row, the
// best run of columns over the rows below it.
Band BestBlock(const Presenter& p, const std::array<RowWant, kScreenRows>& want, int by) {
  const int lo = by > 0 ? 1 : 0;
  const int hi = by > 0 ? kScreenRows : kScreenRows - 1;
  std::array<GainRow, kScreenRows> gains;
  int most = 0;  // no block gains more than all the cells that would gain
  for (int r = lo; r < hi; ++r) {
    gains[r] = ColumnGains(p, want[r], r, by);
    for (const int g : gains[r]) most += std::max(g, 0);
  }
  Band best{.top = 0, .bottom = -1, .by = by, .gain = 0};
  if (most < kLeastScrollGain) return best;
  for (int top = lo; top < hi; ++top) {
    GainRow sums{};
    for (int bottom = top; bottom < hi; ++bottom) {
      for (int c = 0; c < kScreenCols; ++c) sums[c] += gains[bottom][c];
      const Run run = BestRun(sums);
      if (run.sum > best.gain)
        best = {.top = top, .bottom = bottom, .by = by, .gain = run.sum, .left = run.first, .right = run.last};
    }
  }
  if (best.gain <= 0) return Band{};
  const int blank = by > 0 ? --best.top : ++best.bottom;
  for (int c = best.left; c <= best.right; ++c)
    best.gain -= int{Matches(p.shown[blank * kScreenCols + c], want[blank].values[c])};
  return best;
}

// Within the rows' region and the columns' margins, one SU (or SD) scrolls
// the block; the margins, their mode and the region are given back.
void ScrollBlock(Presenter& p, std::string& out, const Band& band, const Geometry& g) {
  out += "\x1b[?69h\x1b[";
  AppendInt(out, g.top + band.top + 1);
  out += ';';
  AppendInt(out, g.top + band.bottom + 1);
  out += "r\x1b[";
  AppendInt(out, g.left + band.left + 1);
  out += ';';
  AppendInt(out, g.left + band.right + 1);
  out += band.by < 0 ? "s\x1b[S" : "s\x1b[T";
  out += "\x1b[s\x1b[?69l\x1b[r";  // the cursor goes home
  p.atRow = 1;
  p.atCol = 1;
  const int width = band.right - band.left + 1;
  const auto row = [&](int r) { return &p.shown[r * kScreenCols + band.left]; };
  if (band.by < 0) {
    for (int r = band.top; r < band.bottom; ++r) std::copy_n(row(r + 1), width, row(r));
    std::fill_n(row(band.bottom), width, 0);
  } else {
    for (int r = band.bottom; r > band.top; --r) std::copy_n(row(r - 1), width, row(r));
    std::fill_n(row(band.top), width, 0);
  }
}

// The region is set, the cursor put on its edge, one line feed (or reverse
// index) scrolls it, and the region is given back to the whole screen.
void ScrollBand(Presenter& p, std::string& out, const Band& band, const Geometry& g, bool& inAlternate) {
  if (inAlternate) {
    out += p.glyphs->leaveAlternate;
    inAlternate = false;
  }
  if (band.left > 0 || band.right < kScreenCols - 1) {
    ScrollBlock(p, out, band, g);
    return;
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
    const Band b = p.scrollColumns ? BestBlock(p, want, by) : BestBand(p, want, by);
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
