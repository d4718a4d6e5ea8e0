// What the terminal description says about the terminal we run on. Kept in
// a file of its own because <term.h> defines macros with common names.
#pragma once

#include <string>

namespace dd {

struct TerminfoCaps {
  bool found = false;             // TERM names a terminal the database knows
  int colours = 0;                // 0 when the description gives none
  std::string enterScreen;        // smcup: the alternate screen
  std::string leaveScreen;        // rmcup
  bool mouseKey = false;          // kmous: the terminal reports mouse events
  bool cursorAddress = false;     // cup, in the ANSI form (CSI): the cursor can be placed anywhere
  bool directColour = false;      // RGB or Tc: 24-bit colour
  std::string lineDrawing;        // acsc: line-drawing characters
  std::string enterLineDrawing;   // smacs
  std::string leaveLineDrawing;   // rmacs
  std::string enableLineDrawing;  // enacs: makes smacs select line drawing
  bool shiftCells = false;        // ich and dch in the ANSI form the presenter writes
  bool scrollRows = false;        // csr, ind and ri likewise
  // smglr (DECLRMM and DECSLRM), indn and rin likewise: a block of columns
  // can scroll. Many terminals take the name of one that has this and lack
  // it, so the terminal is asked too.
  bool scrollColumns = false;
};

// Reads the description of $TERM for the terminal on fd.
TerminfoCaps ReadTerminfo(int fd);

// What the environment says about colours, beside the description.
struct ColourHints {
  std::string term;           // TERM
  std::string colorTerm;      // COLORTERM
  bool richTerminal = false;  // the environment names a terminal with 256 colours
  bool noColor = false;       // NO_COLOR set and not empty
};

// Whether the environment ("NAME=value" strings) names a terminal emulator
// known to show 256 colours, whatever its TERM says (xterm, VTE terminals,
// Konsole, kitty, Alacritty, mlterm, Windows Terminal, macOS terminals).
// Inside GNU screen the names are the outer terminal's and say nothing.
bool EnvironmentNamesRichTerminal(const char* const* environment);

// Colours the terminal can show: 16777216 for direct colour, else 256, 16,
// 8, or 0..7 for a monochrome one. Direct colour only when the terminal says
// so; a terminal whose description says 8 but whose environment reveals more
// gets more (not the Linux console, whose own variables are never these).
int ChooseColours(const TerminfoCaps& caps, const ColourHints& hints);

// Why the game cannot run on this terminal (no ANSI cursor addressing, as
// on a dumb terminal or a VT52), or an empty string when it can. Reads the
// description of $TERM for fd.
std::string TerminalRefusal(int fd);

}  // namespace dd
