#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "game/session.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_platform.h"

namespace {

constexpr const char* kUsage =
    "Usage: dicedare [LETTERS...]\n"
    "\n"
    "A dice game for one to seven players on a terminal of at least 80x25.\n"
    "\n"
    "Each of the letters B D F M N P R S T found in the arguments (either case,\n"
    "first 20 characters of each argument) toggles one start-up option:\n"
    "  B  monochrome colours       (on by default only on a monochrome terminal)\n"
    "  D  demo mode                (off by default)\n"
    "  F  fast mode, no animation  (off by default)\n"
    "  M  leave the mouse unused   (off by default)\n"
    "  N  next-player prompt       (on by default)\n"
    "  P  pips on the dice         (on by default; off shows numerals)\n"
    "  R  round prompt             (on by default)\n"
    "  S  sound                    (on by default)\n"
    "  T  Top Ten file DCDARE.SCR  (on by default)\n"
    "\n"
    "Keys at every prompt: F1 help, Esc leave, B command prompt (type JX to\n"
    "come back), D demo mode, F fast mode, I program information, N next-player\n"
    "prompt, R round prompt, S sound, T Top Ten, W statistics; during a turn\n"
    "also A all scores and P pips. Arrow keys, Enter and the mouse answer the\n"
    "prompts.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("dicedare %s\n", DICEDARE_VERSION);
      return 0;
    }
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dicedare: standard input and output must be a terminal (80x25 or larger); not starting.\n", stderr);
    return 1;
  }
  if (const std::string why = dd::TerminalPlatform::Refusal(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  dd::TerminalPlatform platform(argc, argv);
  dd::SetPlatform(&platform);
  dd::RunSession();
}
