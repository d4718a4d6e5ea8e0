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
};

// Reads the description of $TERM for the terminal on fd.
TerminfoCaps ReadTerminfo(int fd);

}  // namespace dd
