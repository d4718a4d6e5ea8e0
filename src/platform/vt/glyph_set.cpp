/*
 * Builds the two kinds of glyph table: one UTF-8 string per byte, made once on first use and
 * shared, or one character per byte, taken from the terminal's line-drawing set where it has one
 * and from ASCII otherwise.
 */
#include "platform/vt/glyph_set.h"

#include "platform/screen/cp437.h"

namespace dd {

namespace {

GlyphSet BuildUtf8Glyphs() {
  GlyphSet set;
  for (int i = 0; i < 256; ++i) set.text[i] = std::string(Cp437Utf8(static_cast<uint8_t>(i)));
  return set;
}

bool Printable(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

const GlyphSet& Utf8Glyphs() {
  static const GlyphSet set = BuildUtf8Glyphs();
  return set;
}

GlyphSet LegacyGlyphs(std::string_view acsc, std::string_view smacs, std::string_view rmacs, std::string_view enacs) {
  GlyphSet set;
  // acsc pairs a VT100 line-drawing character with the terminal's own.
  std::array<char, 128> drawn{};
  // Without both switches the line-drawing set could not be entered and left again, so drawn stays
  // zero and every byte falls back to ASCII.
  const bool usable = !smacs.empty() && !rmacs.empty();
  for (size_t i = 0; usable && i + 1 < acsc.size(); i += 2) {
    // Printable runs first and keeps the index below 128; a repeated character keeps its last
    // pair.
    if (Printable(acsc[i]) && Printable(acsc[i + 1])) drawn[static_cast<uint8_t>(acsc[i])] = acsc[i + 1];
  }
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    const char line = Cp437LineDrawing(byte);
    if (line != 0 && drawn[static_cast<uint8_t>(line)] != 0) {
      set.text[i] = std::string(1, drawn[static_cast<uint8_t>(line)]);
      set.alternate[i] = true;
    } else {
      set.text[i] = std::string(1, Cp437Ascii(byte));
    }
  }
  set.enterAlternate = std::string(smacs);
  set.leaveAlternate = std::string(rmacs);
  if (usable) {
    set.enableAlternate = std::string(enacs);
    set.restoreAlternate = std::string(rmacs);
    // An enacs of "\x1b)0" matches only the second test, so "\x1b)B" alone follows rmacs.
    if (enacs.find("\x1b(") != std::string_view::npos) set.restoreAlternate += "\x1b(B";
    if (enacs.find("\x1b)") != std::string_view::npos) set.restoreAlternate += "\x1b)B";
  }
  set.dotsForLoneHalves = true;
  return set;
}

}  // namespace dd
