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

}  // namespace dd
