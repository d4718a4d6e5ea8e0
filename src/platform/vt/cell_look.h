// How each cell of the page looks on the terminal, reduced to what the
// colour mode and the glyph set can tell apart. Pure.
#pragma once

#include <cstdint>
#include <span>

#include "platform/screen/screen.h"
#include "platform/vt/glyph_set.h"
#include "platform/vt/pen_encoding.h"

namespace dd {

using PageView = std::span<const uint8_t, kPageBytes>;

constexpr int kAnyFg = 16;             // a blank looks the same in every foreground
constexpr uint32_t kKnown = 1u << 24;  // in a shown value: the cell is known

// A cell as the presenter compares it: changes that would not show send
// nothing.
struct Look {
  uint8_t glyph;  // the byte as drawn
  int fg;         // kAnyFg for a blank
  int bg;
};

// How the cell at idx looks in the given blink phase, its neighbours
// included where the glyph set has no blocks.
Look PageCellLook(PageView page, int idx, bool blinkVisible, ColourMode mode, const GlyphSet& glyphs);

// A look as the presenter keeps it for each cell (never 0), and back.
uint32_t ShownValue(const Look& look);
Look LookOfShown(uint32_t v);

// True when some visible glyph on the page blinks, so the picture changes
// with the blink phase.
bool PageBlinks(PageView page);

}  // namespace dd
