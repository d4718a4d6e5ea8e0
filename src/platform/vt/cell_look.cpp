#include "platform/vt/cell_look.h"

#include "platform/vt/die_pips.h"

namespace dd {

namespace {

constexpr uint8_t kMediumShade = 177;

bool BlankGlyph(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

// How a cell looks in the given blink phase, reduced to what the mode can
// tell apart, so that changes that would not show send nothing.
Look CellLook(uint8_t ch, uint8_t attr, bool blinkVisible, ColourMode mode, PipIn pip) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  uint8_t glyph = ch;
  if ((attr & 0x80) != 0 && !blinkVisible) fg = bg;
  if (BlankGlyph(glyph)) glyph = ' ';
  // A full block is a blank in its foreground's colour: no font leaves a
  // seam or a trail that way. Eight colours have no bright backgrounds, so
  // a bright block stays a glyph there.
  if (glyph == kFullBlock && !(mode == ColourMode::Ansi8 && fg >= 8)) {
    glyph = ' ';
    bg = fg;
  }
  if (fg == bg && mode == ColourMode::Mono) glyph = ' ';
  switch (mode) {
    case ColourMode::Mono:
      // Normal, bold, reverse: all a monochrome screen has.
      return {glyph, fg >= 8 ? 15 : 7, bg != 0 ? 7 : 0};
    case ColourMode::Ansi8: {
      // A pip of a bright die in the die's dark twin differs only by bold,
      // which many terminals draw in the same colour: the twin becomes
      // black, so the pip stays visible. Nowhere else: on a frame's or a
      // box's edge black would show as a seam.
      if (pip == PipIn::Background && fg >= 8 && (fg & 7) == bg) bg = 0;
      if (fg == 8 && glyph == kFullBlock) {
        // Dark grey is bold black, black in a terminal whose bold is only
        // a font: a shade of grey over black stays dark grey everywhere.
        return {kMediumShade, 7, 0};
      }
      // Bold may be only a heavier font, so a bright colour over its own
      // dark twin (white on grey, dark grey on black) would vanish: such a
      // glyph takes a colour that stands out from its background instead.
      // A half block of an edge in a bright colour keeps its colours, so the
      // edge stays whole; dark grey over black turns grey, as its blocks do.
      const bool half = glyph >= 220 && glyph <= 223;
      if (fg >= 8 && (fg & 7) == bg && glyph != ' ' && glyph != kFullBlock &&
          (!half || fg == 8 || pip == PipIn::Foreground)) {
        fg = fg == 8 ? 7 : fg == 15 ? 0 : 15;
      }
      break;
    }
    default: break;
  }
  return {glyph, glyph == ' ' ? kAnyFg : fg, bg};
}

// A pip as an 'o' on the face's colour, reduced to what the mode shows.
Look DotLook(Pip pip, ColourMode mode) {
  int dot = pip.dot, ground = pip.ground;
  switch (mode) {
    case ColourMode::Mono: return Look{'o', dot >= 8 ? 15 : 7, ground != 0 ? 7 : 0};
    case ColourMode::Ansi8:
      // No bright backgrounds: the ground takes its dark twin, and a dot of
      // that same colour turns black, or white on black.
      ground &= 7;
      if ((dot & 7) == ground) dot = ground == 0 ? 15 : 0;
      return Look{'o', dot, ground};
    default: return Look{'o', dot, ground};
  }
}

}  // namespace

Look PageCellLook(PageView page, int idx, bool blinkVisible, ColourMode mode, const GlyphSet& glyphs) {
  // Only dots and eight colours treat a pip apart; the rest need not look.
  const bool asks = glyphs.dotsForLoneHalves || mode == ColourMode::Ansi8;
  const std::optional<Pip> pip = asks ? PipOnFace(page, idx, blinkVisible) : std::nullopt;
  if (glyphs.dotsForLoneHalves && pip) return DotLook(*pip, mode);
  return CellLook(page[idx * 2], page[idx * 2 + 1], blinkVisible, mode, pip ? pip->in : PipIn::None);
}

uint32_t ShownValue(const Look& look) {
  return kKnown | look.glyph | (static_cast<uint32_t>(look.fg) << 8) | (static_cast<uint32_t>(look.bg) << 16);
}

Look LookOfShown(uint32_t v) {
  return {static_cast<uint8_t>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF)};
}

bool PageBlinks(PageView page) {
  for (int i = 0; i < kPageCells; ++i) {
    const uint8_t ch = page[i * 2];
    const uint8_t attr = page[i * 2 + 1];
    if ((attr & 0x80) != 0 && !BlankGlyph(ch) && (attr & 15) != ((attr >> 4) & 7)) return true;
  }
  return false;
}

}  // namespace dd
