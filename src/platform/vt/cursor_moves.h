// Moving the terminal's cursor to a cell in the fewest bytes. Pure.
#pragma once

#include <string>

#include "platform/vt/presenter.h"

namespace dd {

struct Geometry {
  int top;   // terminal rows above the picture
  int left;  // terminal columns left of it
};

// CUP: to (row, col), 1-based.
void AppendCup(std::string& out, int row, int col);

// The cheapest way from where the cursor is to (row, col): CUP, steps up,
// down and sideways (CUU, CUD, CUF, CUB), CR or CR LF, or writing again the
// cells in between when they need no change of pen or character set.
void MoveTo(Presenter& p, std::string& out, int row, int col, const Geometry& g, bool inAlternate);

}  // namespace dd
