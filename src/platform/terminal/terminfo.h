// What the terminal description says about the terminal we run on. Kept in
// a file of its own because <term.h> defines macros with common names.
#pragma once

#include <string>

namespace dd {

struct TerminfoCaps {
  bool found = false;       // TERM names a terminal the database knows
  int colours = 0;          // 0 when the description gives none
  std::string enterScreen;  // smcup: the alternate screen
  std::string leaveScreen;  // rmcup
  bool mouseKey = false;    // kmous: the terminal reports mouse events
  bool cursorAddress = false;  // cup: the cursor can be placed anywhere
  bool directColour = false;   // RGB or Tc: 24-bit colour
  std::string lineDrawing;     // acsc: line-drawing characters
  std::string enterLineDrawing;  // smacs
  std::string leaveLineDrawing;  // rmacs
};

// Reads the description of $TERM for the terminal on fd.
TerminfoCaps ReadTerminfo(int fd);

// What the environment says about colours, beside the description.
struct ColourHints {
  std::string term;       // TERM
  std::string colorTerm;  // COLORTERM
  bool xtermVersion = false;  // XTERM_VERSION set: a real xterm
  bool vteVersion = false;    // VTE_VERSION set: a VTE terminal
  bool noColor = false;       // NO_COLOR set and not empty
};

// Colours the terminal can show: 16777216 for direct colour, else 256, 16,
// 8, or 0..7 for a monochrome one. Direct colour only when the terminal says
// so; a terminal that calls itself "xterm" but reveals more gets more.
int ChooseColours(const TerminfoCaps& caps, const ColourHints& hints);

// Why the game cannot run on this terminal (no cursor addressing), or an
// empty string when it can. Reads the description of $TERM for fd.
std::string TerminalRefusal(int fd);

}  // namespace dd
