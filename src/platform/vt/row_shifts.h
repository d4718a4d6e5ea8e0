// Cells that slide sideways within a row, moved in place by inserting and
// deleting characters (ICH, DCH) rather than drawn again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vt/row_diff.h"

namespace dd {

// A sideways move of the cells first..last of a row by `by` columns
// (negative: to the left). The cells it uncovers count as unknown.
struct Shift {
  int first = 0, last = -1, by = 0;
  int gain = 0;  // cells that then show what they should, less those lost
};

// The shift that brings the most of the row's cells to what they should be;
// gain 0 when none would pay for its sequences.
Shift BestShift(const uint32_t* shown, const RowWant& want);

// ICH and DCH move everything up to the end of the terminal's line, so each
// shift is a pair: what one of them pushes past the span the other brings
// back, and nothing right of the span moves (or needs drawing again).
void ShiftRow(Presenter& p, std::string& out, int r, const Shift& s, const Geometry& g, bool inAlternate);

}  // namespace dd
