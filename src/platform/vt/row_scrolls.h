// Rows that move up or down a line, scrolled within a region of rows
// (DECSTBM, then LF or RI) rather than drawn again; where the terminal has
// left and right margins, a block of rows and columns beside others that
// stay (DECSTBM and DECSLRM, then SU or SD).
#pragma once

#include <array>
#include <string>

#include "platform/vt/row_diff.h"

namespace dd {

// Picture rows top..bottom scrolled `by` rows (negative: up); the row that
// scrolls in is blank in a colour that depends on the terminal, so unknown.
struct Band {
  int top = 0, bottom = -1, by = 0;
  int gain = 0;  // cells that then show what they should, less those lost
  // The columns that scroll; the others stay.
  int left = 0, right = kScreenCols - 1;
};

// The band whose scrolling brings the most cells to what they should be;
// gain 0 when none would pay for its sequences.
Band BestScroll(const Presenter& p, const std::array<RowWant, kScreenRows>& want);

// The band drawn both ways, scrolled and not; the shorter is kept.
void DrawBand(Presenter& p, std::string& out, const Band& band, const std::array<RowWant, kScreenRows>& want,
              const Geometry& g, bool& inAlternate);

}  // namespace dd
