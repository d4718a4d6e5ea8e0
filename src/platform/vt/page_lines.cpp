/*
 * Renders the top rows of a text page as plain lines of text with SGR colours, each ended by a
 * reset and a line break. Pen and character set are tracked along a row, so sequences are written
 * only where they change.
 */
#include <algorithm>

#include "platform/vt/presenter.h"

namespace dd {

std::string RenderPageLines(PageView page, int rows, ColourMode mode, const GlyphSet& glyphs) {
  std::string out;
  rows = std::clamp(rows, 0, kScreenRows);
  for (int r = 0; r < rows; ++r) {
    // The row before ended in a reset, so -1 makes the first cell state its colours again.
    int lastFg = -1, lastBg = -1;
    bool lastBlink = false;
    bool inAlternate = false;
    for (int c = 0; c < kScreenCols; ++c) {
      const int idx = r * kScreenCols + c;
      const uint8_t attr = page[idx * 2 + 1];
      const Look look = PageCellLook(page, idx, true, mode, glyphs);
      // The terminal blinks what stays behind; nobody is left to do it.
      const bool blink = (attr & 0x80) != 0 && look.glyph != ' ';
      const int fg = look.fg != kAnyFg ? look.fg : (lastFg >= 0 ? lastFg : 7);
      if (fg != lastFg || look.bg != lastBg || blink != lastBlink) {
        std::string sgr = FullSgr(fg, look.bg, mode);
        // Goes in before the closing m: "0;37;40m" becomes "0;37;40;5m".
        if (blink) sgr.insert(sgr.size() - 1, ";5");
        out += sgr;
        lastFg = fg;
        lastBg = look.bg;
        lastBlink = blink;
      }
      if (glyphs.alternate[look.glyph] != inAlternate) {
        inAlternate = !inAlternate;
        out += inAlternate ? glyphs.enterAlternate : glyphs.leaveAlternate;
      }
      out += glyphs.text[look.glyph];
    }
    if (inAlternate) out += glyphs.leaveAlternate;
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace dd
