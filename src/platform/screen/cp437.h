// Code page 437: every byte the game stores has a glyph, control codes
// included. These tables are the only way a cell byte reaches the terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace dd {

// The Unicode character that shows the byte (0, 32 and 255 are blanks).
char32_t Cp437ToUnicode(uint8_t byte);
// The same as UTF-8, never a control character.
std::string_view Cp437Utf8(uint8_t byte);
// The byte that shows c, or -1 when code page 437 has none. Printable ASCII
// maps to itself; a few look-alikes (no-break space) map to their twins.
int UnicodeToCp437(char32_t c);

// A printable ASCII character that stands in for the glyph where the
// terminal cannot show Unicode: same width, roughly the same shape.
char Cp437Ascii(uint8_t byte);
// The VT100 line-drawing character (as in terminfo's acsc) that draws the
// glyph, or 0 when the line-drawing set has nothing like it. Double lines
// become single ones. Blocks get none: the set's solid block and scan lines
// are empty boxes in many fonts, and block art reads better from ASCII.
char Cp437LineDrawing(uint8_t byte);

}  // namespace dd
