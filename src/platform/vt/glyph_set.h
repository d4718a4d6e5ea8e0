// The glyph sets: the bytes that show each code page 437 glyph on a
// terminal, whatever its locale. Pure.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dd {

// How each code page 437 byte is written: UTF-8 where the locale has it,
// otherwise the terminal's line-drawing set and ASCII stand-ins. Every glyph
// takes one cell either way.
struct GlyphSet {
  std::array<std::string, 256> text;
  std::array<bool, 256> alternate{};  // drawn in the line-drawing set
  std::string enterAlternate;         // smacs
  std::string leaveAlternate;         // rmacs
  // Sent before the first enterAlternate: where smacs is SO, it is what
  // makes the second set the line-drawing one (enacs).
  std::string enableAlternate;
  // Sent on every way out: the normal set in use, and the sets enacs
  // designated back to ASCII, as terminals start.
  std::string restoreAlternate;
  // No block glyphs: a half block that stands alone (a die's pip) is shown
  // as 'o' in its colour on the colour of the other half.
  bool dotsForLoneHalves = false;
};

const GlyphSet& Utf8Glyphs();
// From terminfo's acsc, smacs, rmacs and enacs; empty strings give plain
// ASCII.
GlyphSet LegacyGlyphs(std::string_view acsc, std::string_view smacs, std::string_view rmacs,
                      std::string_view enacs = {});

}  // namespace dd
