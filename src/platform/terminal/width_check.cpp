// The terminal platform's question at the start: how wide the terminal
// draws the glyphs whose width Unicode leaves to it (half blocks, frames,
// shades), which CJK setups draw two cells wide and the picture needs one.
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
// Within the first frame's budget: a terminal that has not answered by then is
// taken to draw them narrow, and its answer, when it comes, is still known
// for an answer and never read as a key.
constexpr auto kProbeWait = std::chrono::milliseconds(50);

}  // namespace

void TerminalPlatform::ProbeAmbiguousWidth() {
  const Clock::time_point asked = Clock::now();
  WriteToTerminal(std::string(kProbeGlyph) + std::string(AskCursorPosition(asked)));
  const Clock::time_point deadline = asked + kProbeWait;
  std::optional<TermAnswer> answer;
  while (!(answer = TakeCursorReport()) && !TerminalLost()) {
    const int ms = MsUntil(Clock::now(), deadline);
    if (ms <= 0) break;
    pollfd fd{inFd_, POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) ReadInput();  // keys typed meanwhile are kept for the game
  }
  WriteToTerminal(kProbeErase);
  // The glyph at column 1 took two cells when the cursor stands at 3.
  if (!answer || answer->col != 3) return;
  glyphs_ = LegacyGlyphs("", "", "");
  presenter_.glyphs = &glyphs_;
  consoleUtf8_ = false;
}

}  // namespace dd
