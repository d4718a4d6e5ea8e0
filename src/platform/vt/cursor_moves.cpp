#include "platform/vt/cursor_moves.h"

#include <cstdlib>

namespace dd {

namespace {

int CupLength(int row, int col) { return 4 + IntLength(row) + IntLength(col); }

// CUF: n columns to the right.
void AppendForward(std::string& out, int n) {
  if (n <= 0) return;
  out += "\x1b[";
  if (n > 1) AppendInt(out, n);
  out += 'C';
}

int ForwardLength(int n) { return n <= 0 ? 0 : n == 1 ? 3 : 3 + IntLength(n); }

// CUF, CUB, CUD or CUU: n cells in one direction (final C, D, B or A).
void AppendStep(std::string& out, int n, char final) {
  if (n <= 0) return;
  out += "\x1b[";
  if (n > 1) AppendInt(out, n);
  out += final;
}

// Sideways from one column to another on the same row.
void AppendAcross(std::string& out, int from, int to) {
  if (to > from) AppendStep(out, to - from, 'C');
  if (to < from) AppendStep(out, from - to, 'D');
}

// The pen that draws the look, with a blank keeping the foreground it finds.
bool PenMatches(const Presenter& p, const Look& look) {
  return PenDraws(Pen{p.fg, p.bg, p.reverse}, CellColours{look.fg == kAnyFg ? -1 : look.fg, look.bg});
}

// The bytes of writing again the cells from the cursor up to col on its
// row, or at least `limit` when some of them need another pen or character
// set, lie in the margin or are not known.
int ResendCost(const Presenter& p, int row, int col, const Geometry& g, bool inAlternate, int limit) {
  int cost = 0;
  const int firstPictureCol = g.left + 1;
  for (int c = p.atCol; c < col && cost < limit; ++c) {
    if (c < firstPictureCol) return limit;
    const uint32_t v = p.shown[(row - g.top - 1) * kScreenCols + (c - firstPictureCol)];
    const Look look = LookOfShown(v);
    if ((v & kKnown) == 0 || !PenMatches(p, look) || p.glyphs->alternate[look.glyph] != inAlternate) return limit;
    cost += static_cast<int>(p.glyphs->text[look.glyph].size());
  }
  return cost;
}

enum class How : uint8_t { Cup, Forward, Resend, Return, NewLine, Steps };

struct Move {
  How how = How::Cup;
  int from = 0;  // column the relative move starts from
};

Move CheapestMove(const Presenter& p, int row, int col, const Geometry& g, bool inAlternate) {
  int bestCost = CupLength(row, col);
  Move best;
  const auto consider = [&](How h, int cost, int start) {
    if (cost < bestCost) {
      bestCost = cost;
      best = Move{h, start};
    }
  };
  if (p.atRow == row && col > p.atCol) {
    consider(How::Forward, ForwardLength(col - p.atCol), p.atCol);
    consider(How::Resend, ResendCost(p, row, col, g, inAlternate, bestCost), p.atCol);
  }
  if (p.atRow == row && col >= 1) consider(How::Return, 1 + ForwardLength(col - 1), 1);
  if (p.atRow != 0)
    consider(How::Steps, ForwardLength(std::abs(row - p.atRow)) + ForwardLength(std::abs(col - p.atCol)), p.atCol);
  // A line feed below the last row would scroll.
  if (p.atRow != 0 && p.atRow + 1 == row && row <= p.size.rows) consider(How::NewLine, 2 + ForwardLength(col - 1), 1);
  return best;
}

void AppendMove(const Presenter& p, std::string& out, Move move, int row, int col, const Geometry& g) {
  switch (move.how) {
    case How::Cup: AppendCup(out, row, col); break;
    case How::Forward: AppendForward(out, col - move.from); break;
    case How::Resend:
      for (int c = move.from; c < col; ++c) {
        out += p.glyphs->text[p.shown[(row - g.top - 1) * kScreenCols + (c - g.left - 1)] & 0xFF];
      }
      break;
    case How::Return:
      out += '\r';
      AppendForward(out, col - 1);
      break;
    case How::NewLine:
      out += "\r\n";
      AppendForward(out, col - 1);
      break;
    case How::Steps:
      AppendStep(out, row - p.atRow, 'B');
      AppendStep(out, p.atRow - row, 'A');
      AppendAcross(out, move.from, col);
      break;
  }
}

}  // namespace

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendInt(out, row);
  out += ';';
  AppendInt(out, col);
  out += 'H';
}

void MoveTo(Presenter& p, std::string& out, int row, int col, const Geometry& g, bool inAlternate) {
  if (p.atRow == row && p.atCol == col) return;
  AppendMove(p, out, CheapestMove(p, row, col, g, inAlternate), row, col, g);
  p.atRow = row;
  p.atCol = col;
}

}  // namespace dd
