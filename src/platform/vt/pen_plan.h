// Which pen draws each cell of a row, planned over the whole row: the
// presenter's choice of colours and reverse video that costs the fewest
// SGR bytes. Pure.
#pragma once

#include <span>

namespace dd {

// The terminal's pen: its two colours (-1 when not known) and reverse video,
// which shows each in the other's place.
struct Pen {
  int fg = -1, bg = -1;
  bool reverse = false;
  bool operator==(const Pen&) const = default;
};

// What a cell needs: the colour of its glyph (-1 for a blank, which shows
// only its ground) and the colour behind it.
struct CellColours {
  int ink;
  int ground;
};

// True when the pen draws the cell as it should look.
bool PenDraws(const Pen& pen, const CellColours& cell);

// The bytes of the SGR sequence that turns one pen into another (0 when
// they are the same).
using PenChangeCost = int (*)(const Pen& from, const Pen& to, const void* context);

// For cells drawn in order starting from `start`, the pen each is drawn
// with (out[i] for cells[i]); swaps: a cell may be drawn in swapped colours
// under reverse video.
void PlanPens(const Pen& start, std::span<const CellColours> cells, bool swaps, PenChangeCost cost, const void* context,
              std::span<Pen> out);

}  // namespace dd
