// Drawing one row of the picture: only the cells that differ from what the
// terminal shows, the row's cells shifted in place where that is shorter.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/vt/cursor_moves.h"

namespace dd {

// What one row of the picture should show.
struct RowWant {
  std::array<Look, kScreenCols> looks;
  std::array<uint32_t, kScreenCols> values;
};

// A cell the terminal is known to show as it should.
inline bool Matches(uint32_t shown, uint32_t want) { return shown != 0 && shown == want; }

// Draws picture row r where it differs from what is shown.
void DrawRowIfChanged(Presenter& p, std::string& out, int r, const RowWant& want, const Geometry& g, bool& inAlternate);

}  // namespace dd
