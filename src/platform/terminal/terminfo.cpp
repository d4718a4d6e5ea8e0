#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace dd {

namespace {

// Capability strings may carry padding ("$<5>") meant for tputs; a terminal
// that needs padding is long gone, so it is dropped.
std::string WithoutPadding(const char* cap) {
  std::string out;
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return out;
  for (const char* s = cap; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s != '\0' && *s != '>') ++s;
      if (*s == '\0') break;
      continue;
    }
    out.push_back(*s);
  }
  return out;
}

std::string StringCap(const char* name) { return WithoutPadding(tigetstr(const_cast<char*>(name))); }

}  // namespace

TerminfoCaps ReadTerminfo(int fd) {
  TerminfoCaps caps;
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return caps;
  caps.found = true;
  const int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  caps.enterScreen = StringCap("smcup");
  caps.leaveScreen = StringCap("rmcup");
  caps.mouseKey = !StringCap("kmous").empty();
  // Nothing else is asked of the database; give its memory back.
  del_curterm(cur_term);
  return caps;
}

}  // namespace dd
