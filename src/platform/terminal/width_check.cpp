// The terminal platform's questions at the start: how wide the terminal
// draws the glyphs whose width Unicode leaves to it (half blocks, frames,
// shades), which CJK setups draw two cells wide and the picture needs one;
// and, where its description offers them, whether it really has left and
// right margins (DECLRMM), which many terminals that borrow xterm's name
// lack.
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/terminal/terminal_platform.h"
#include "platform/terminal/terminal_session.h"

namespace dd {

namespace {

// One such glyph at the top left, whose cell the first picture draws again.
constexpr std::string_view kProbeGlyph = "\x1b[H\u2580";
constexpr std::string_view kProbeErase = "\x1b[H\x1b[K";
// DECRQM for DECLRMM: a terminal that knows the mode says it is set or reset.
constexpr std::string_view kAskMargins = "\x1b[?69$p";
constexpr int kMarginMode = 69;
// Within the first frame's budget: a terminal that has not answered by then is
// taken to draw them narrow, and its answer, when it comes, is still known
// for an answer and never read as a key.
constexpr auto kProbeWait = std::chrono::milliseconds(50);

}  // namespace

void TerminalPlatform::AskAtStart(bool width, bool margins) {
  if (!width && !margins) return;
  const Clock::time_point asked = Clock::now();
  // Answers come in order: the mode's, if any, before the cursor's.
  std::string ask(margins ? kAskMargins : "");
  if (width) ask += kProbeGlyph;
  WriteToTerminal(ask + std::string(AskCursorPosition(asked)));
  const Clock::time_point deadline = asked + kProbeWait;
  std::optional<TermAnswer> answer;
  while (!(answer = TakeCursorReport()) && !TerminalLost()) {
    const int ms = MsUntil(Clock::now(), deadline);
    if (ms <= 0) break;
    pollfd fd{inFd_, POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) ReadInput();  // keys typed meanwhile are kept for the game
  }
  while (const std::optional<TermAnswer> mode = TakeModeSetting()) {
    if (margins && mode->mode == kMarginMode && (mode->setting == 1 || mode->setting == 2)) {
      presenter_.scrollColumns = true;
    }
  }
  if (!width) return;
  WriteToTerminal(kProbeErase);
  // The glyph at column 1 took two cells when the cursor stands at 3.
  if (!answer || answer->col != 3) return;
  glyphs_ = LegacyGlyphs("", "", "");
  presenter_.glyphs = &glyphs_;
  consoleUtf8_ = false;
}

}  // namespace dd
