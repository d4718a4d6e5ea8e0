// platform/vt: the terminal's bytes, out (the presenter) and in (the key decoder), and what the
// terminal and page back ends share on top of them (vt_back_end, vt_input).

// Page 0 to terminal bytes. Pure: it keeps a copy of what it last sent and
// produces only what brings the terminal from there to the new picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen/screen.h"
#include "platform/vt/cell_look.h"
#include "platform/vt/glyph_set.h"
#include "platform/vt/pen_encoding.h"

namespace dd {

struct TermSize {
  int rows = kScreenRows;
  int cols = kScreenCols;
  bool operator==(const TermSize&) const = default;
};

// Everything that decides what the terminal should show.
struct Frame {
  PageView page;
  uint16_t cursorShape = kTerminalCursor;
  int cursorRow = 1;
  int cursorCol = 1;
  uint8_t border = 0;
  bool blinkVisible = true;  // false: blinking glyphs are drawn in their background
  TermSize size;
};

// What the terminal is known to show.
struct Presenter {
  ColourMode mode = ColourMode::Direct;
  const GlyphSet* glyphs = &Utf8Glyphs();
  bool valid = false;  // false: nothing on the terminal can be trusted
  TermSize size{0, 0};
  bool tooSmall = false;
  int border = -1;
  // Per cell: glyph byte as drawn, its colours and a mark; 0 when not known.
  std::array<uint32_t, kPageCells> shown{};
  int fg = -1, bg = -1;      // the terminal's pen, -1 when not known
  bool reverse = false;      // the pen's colours swapped (SGR 7); false when not known
  int atRow = 0, atCol = 0;  // where the terminal's cursor is, 0 when not known
  int cursorVisible = -1;
  int cursorStyle = -1;       // DECSCUSR parameter last sent
  bool styleChanged = false;  // a DECSCUSR other than 0 was ever sent
  // The terminal inserts and deletes characters (ICH, DCH): a row whose
  // cells slide sideways is shifted in place rather than drawn again.
  bool shiftCells = false;
  // The terminal scrolls within a region of rows (DECSTBM, then LF or RI):
  // rows that move up or down a line are scrolled rather than drawn again.
  bool scrollRows = false;
  // It also scrolls within left and right margins (DECLRMM and DECSLRM,
  // then SU or SD), which only some terminals that scroll rows have: a
  // block of rows beside columns that stay is scrolled rather than drawn
  // again. Needs scrollRows.
  bool scrollColumns = false;
  // A cell's colours may be sent swapped under reverse when that is shorter;
  // off where something paints the cells from their colours alone.
  bool swapColours = true;
  bool operator==(const Presenter&) const = default;
};

// Forget what the terminal shows, so the next frame redraws all of it.
void InvalidatePresenter(Presenter& presenter);

// Monochrome on: normal, bold, reverse and blink only, whatever the
// terminal could show; off: the terminal's own mode again. A change redraws.
void SetPresenterMonochrome(Presenter& presenter, ColourMode terminalMode, bool on);

// The bytes that bring the terminal to the frame; empty when it already
// shows it.
std::string PresentFrame(Presenter& presenter, const Frame& frame);

// Rows 1..rows of the page as plain lines in their colours, each ending with
// an SGR reset and a line end: the picture left behind on the normal screen.
std::string RenderPageLines(PageView page, int rows, ColourMode mode, const GlyphSet& glyphs = Utf8Glyphs());

// The message shown in a terminal smaller than the picture.
std::string TooSmallMessage(TermSize size);

}  // namespace dd
