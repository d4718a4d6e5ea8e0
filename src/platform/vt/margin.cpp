#include "platform/vt/margin.h"

#include <algorithm>

namespace dd {

namespace {

void AppendSpaces(std::string& out, int n) { out.append(static_cast<size_t>(std::max(n, 0)), ' '); }

// The margin's pen: the border colour as background, reverse off. A pen
// that is not known (after a resize, say) may still be reversed on the
// terminal: it is reset first.
void SetMarginPen(Presenter& p, std::string& out) {
  const int bg = p.mode == ColourMode::Mono ? 0 : p.border;
  std::string sgr = FullSgr(7, bg, p.mode);
  const bool known = p.fg >= 0 && p.bg >= 0;
  const bool resets = p.mode == ColourMode::Ansi8 || p.mode == ColourMode::Mono;  // FullSgr's own reset
  if (!known && !resets) sgr.insert(2, "0;");
  if (known && p.reverse) sgr.insert(2, "27;");
  out += sgr;
  p.fg = 7;
  p.bg = bg;
  p.reverse = false;
}

// The margins left and right of a picture row, in the pen already set.
void AppendRowMargins(std::string& out, int termRow, const Geometry& g, int cols) {
  if (g.left > 0) {
    AppendCup(out, termRow, 1);
    AppendSpaces(out, g.left);
  }
  const int right = cols - g.left - kScreenCols;
  if (right > 0) {
    AppendCup(out, termRow, g.left + kScreenCols + 1);
    AppendSpaces(out, right);
  }
}

}  // namespace

void DrawRowMargins(Presenter& p, std::string& out, int termRow, const Geometry& g) {
  const int right = p.size.cols - g.left - kScreenCols;
  if (g.left == 0 && right == 0) return;
  SetMarginPen(p, out);
  AppendRowMargins(out, termRow, g, p.size.cols);
  p.atRow = right > 0 ? 0 : termRow;  // a space in the last column leaves a wrap pending
  p.atCol = g.left + 1;
}

std::string DrawMargin(Presenter& p, TermSize size, Geometry g) {
  std::string out;
  SetMarginPen(p, out);
  for (int r = 1; r <= size.rows; ++r) {
    const bool pictureRow = r > g.top && r <= g.top + kScreenRows;
    if (!pictureRow) {
      AppendCup(out, r, 1);
      AppendSpaces(out, size.cols);
      continue;
    }
    AppendRowMargins(out, r, g, size.cols);
  }
  p.atRow = 0;
  return out;
}

}  // namespace dd
