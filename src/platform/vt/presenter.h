// platform/vt: the terminal's bytes, out (the presenter) and in (the key decoder), and what the
// terminal and page back ends share on top of them (vt_back_end, vt_input).

// Page 0 to terminal bytes. Pure: it keeps a copy of what it last sent and
// produces only what brings the terminal from there to the new picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen/screen.h"

namespace dd {

enum class ColourMode : uint8_t {
  Direct,      // 24-bit colour: the exact text palette
  Palette256,  // the nearest colours of the 256-colour palette
  Ansi16,      // the terminal's 16 colours
  Ansi8,       // 8 colours, bold for the bright foregrounds
  Mono,        // normal, bold, reverse and blink only
};

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours of the PC text palette.
// clang-format off
constexpr std::array<Rgb, 16> kTextPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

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

// The entry of the 256-colour palette (16..255, which themes leave alone)
// nearest to a text colour.
int Palette256Index(int colour);

struct TermSize {
  int rows = kScreenRows;
  int cols = kScreenCols;
  bool operator==(const TermSize&) const = default;
};

using PageView = std::span<const uint8_t, kPageBytes>;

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
  // A cell's colours may be sent swapped under reverse when that is shorter;
  // off where something paints the cells from their colours alone.
  bool swapColours = true;
};

// Forget what the terminal shows, so the next frame redraws all of it.
void InvalidatePresenter(Presenter& presenter);

// Monochrome on: normal, bold, reverse and blink only, whatever the
// terminal could show; off: the terminal's own mode again. A change redraws.
void SetPresenterMonochrome(Presenter& presenter, ColourMode terminalMode, bool on);

// The bytes that bring the terminal to the frame; empty when it already
// shows it.
std::string PresentFrame(Presenter& presenter, const Frame& frame);

// True when some visible glyph on the page blinks, so the picture changes
// with the blink phase.
bool PageBlinks(PageView page);

// Rows 1..rows of the page as plain lines in their colours, each ending with
// an SGR reset and a line end: the picture left behind on the normal screen.
std::string RenderPageLines(PageView page, int rows, ColourMode mode, const GlyphSet& glyphs = Utf8Glyphs());

// The SGR sequence that selects foreground and background (0..15 each).
std::string SgrForColours(uint8_t foreground, uint8_t background, ColourMode mode);

// The message shown in a terminal smaller than the picture.
std::string TooSmallMessage(TermSize size);

}  // namespace dd
