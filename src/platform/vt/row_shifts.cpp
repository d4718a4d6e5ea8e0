#include "platform/vt/row_shifts.h"

#include <algorithm>

namespace dd {

namespace {

// The span where moving what is shown by `by` columns brings the most cells
// to what they should be.
Shift BestSpan(const uint32_t* shown, const RowWant& want, int by) {
  const int k = by < 0 ? -by : by;
  Shift best{.first = 0, .last = -1, .by = by, .gain = 0};
  int runStart = 0, run = 0;
  // Cells c that would take what is now at c - by.
  const int lo = by > 0 ? k : 0;
  const int hi = by > 0 ? kScreenCols : kScreenCols - k;
  for (int c = lo; c < hi; ++c) {
    if (run <= 0) {
      run = 0;
      runStart = c;
    }
    run += int{Matches(shown[c - by], want.values[c])} - int{Matches(shown[c], want.values[c])};
    if (run > best.gain) best = {.first = runStart, .last = c, .by = by, .gain = run};
  }
  if (best.gain <= 0) return Shift{};
  // The cells the move uncovers: before the span for a move to the right,
  // after it for one to the left.
  if (by > 0) {
    best.first -= k;
  } else {
    best.last += k;
  }
  const int gapFrom = by > 0 ? best.first : best.last - k + 1;
  for (int c = gapFrom; c < gapFrom + k; ++c) best.gain -= int{Matches(shown[c], want.values[c])};
  return best;
}

// The shift of up to this many columns is looked for: slides and rolling
// dice move one or two a frame.
constexpr int kLongestShift = 4;

// Below this many cells gained a shift never pays for its two sequences.
constexpr int kLeastShiftGain = 3;

}  // namespace

Shift BestShift(const uint32_t* shown, const RowWant& want) {
  Shift best;
  for (int k = 1; k <= kLongestShift; ++k) {
    for (const int by : {k, -k}) {
      const Shift s = BestSpan(shown, want, by);
      if (s.gain > best.gain) best = s;
    }
  }
  return best.gain >= kLeastShiftGain ? best : Shift{};
}

void ShiftRow(Presenter& p, std::string& out, int r, const Shift& s, const Geometry& g, bool inAlternate) {
  const int k = s.by < 0 ? -s.by : s.by;
  const int termRow = g.top + r + 1;
  const int first = g.left + s.first + 1;
  const int last = g.left + s.last + 1;
  const auto op = [&](int col, char final) {
    MoveTo(p, out, termRow, col, g, inAlternate);
    out += "\x1b[";
    if (k > 1) AppendInt(out, k);
    out += final;
  };
  const bool atLineEnd = last == p.size.cols;
  uint32_t* row = &p.shown[r * kScreenCols];
  if (s.by < 0) {
    op(first, 'P');
    if (!atLineEnd) op(last - k + 1, '@');
    std::copy(row + s.first + k, row + s.last + 1, row + s.first);
    std::fill(row + s.last - k + 1, row + s.last + 1, 0);
  } else {
    if (!atLineEnd) op(last - k + 1, 'P');
    op(first, '@');
    std::copy_backward(row + s.first, row + s.last - k + 1, row + s.last + 1);
    std::fill(row + s.first, row + s.first + k, 0);
  }
}

}  // namespace dd
