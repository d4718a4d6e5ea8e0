// The margin around the picture in a terminal larger than it, in the border
// colour.
#pragma once

#include <string>

#include "platform/vt/cursor_moves.h"

namespace dd {

// The whole margin, every row of the terminal.
std::string DrawMargin(Presenter& p, TermSize size, Geometry g);
// The margins left and right of one picture row.
void DrawRowMargins(Presenter& p, std::string& out, int termRow, const Geometry& g);

}  // namespace dd
