#include "platform/terminal/terminfo.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <curses.h>
#include <term.h>

#include "platform/safe_text.h"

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
  // The presenter writes ANSI sequences (CSI ... H, m, J, K): a terminal
  // that places its cursor some other way (a VT52's ESC Y) reads none.
  const std::string cup = StringCap("cup");
  caps.cursorAddress = cup.starts_with("\x1b[") || cup.starts_with("\x9b");
  // RGB is a flag in some descriptions and a number in others; Tc is the
  // older name tmux gave it.
  caps.directColour = tigetflag(const_cast<char*>("RGB")) > 0 || tigetnum(const_cast<char*>("RGB")) > 0 ||
                      tigetflag(const_cast<char*>("Tc")) > 0;
  caps.lineDrawing = StringCap("acsc");
  caps.enterLineDrawing = StringCap("smacs");
  caps.leaveLineDrawing = StringCap("rmacs");
  caps.enableLineDrawing = StringCap("enacs");
  caps.scrollRows = StringCap("csr") == "\x1b[%i%p1%d;%p2%dr" && StringCap("ind") == "\n" && StringCap("ri") == "\x1bM";
  caps.shiftCells = StringCap("ich") == "\x1b[%p1%d@" && StringCap("dch") == "\x1b[%p1%dP";
  caps.scrollColumns = caps.scrollRows && StringCap("smglr") == "\x1b[?69h\x1b[%i%p1%d;%p2%ds" &&
                       StringCap("indn") == "\x1b[%p1%dS" && StringCap("rin") == "\x1b[%p1%dT";
  // Nothing else is asked of the database; give its memory back.
  del_curterm(cur_term);
  return caps;
}

int ChooseColours(const TerminfoCaps& caps, const ColourHints& hints) {
  if (hints.colorTerm == "truecolor" || hints.colorTerm == "24bit" || caps.directColour) return 16777216;
  int colours = caps.colours;
  if (colours >= 8 && colours < 256 && hints.term != "linux") {
    // Debian's xterm starts with TERM=xterm, eight colours, though it has
    // 256; mlterm, VTE terminals and others too. Any COLORTERM means at
    // least the bright ones.
    if (hints.richTerminal) colours = 256;
    if (!hints.colorTerm.empty()) colours = std::max(colours, 16);
  }
  return colours;
}

bool EnvironmentNamesRichTerminal(const char* const* environment) {
  static constexpr std::string_view kNames[] = {"XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                                                "MLTERM",        "WT_SESSION",  "TERM_PROGRAM"};
  bool named = false;
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (entry.size() == name.size() || entry.size() == name.size() + 1) continue;  // no value
    if (name == "STY") return false;
    for (std::string_view known : kNames) named = named || name == known;
    named = named || name.starts_with("ALACRITTY_");
  }
  return named;
}

std::string TerminalRefusal(int fd) {
  const char* term = std::getenv("TERM");
  std::string name = term != nullptr && *term != '\0' ? term : "(not set)";
  // The name goes to the terminal: nothing in it may act as a control.
  if (name.size() > 40) name.resize(40);
  name = SafeText(name);
  const TerminfoCaps caps = ReadTerminfo(fd);
  if (!caps.found) return "dicedare: the terminal type TERM=" + name + " is unknown here; not starting.";
  if (!caps.cursorAddress) {
    return "dicedare: this terminal (TERM=" + name +
           ") has no ANSI cursor addressing, which the game needs; not starting.";
  }
  return std::string();
}

}  // namespace dd
