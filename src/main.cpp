#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "game/session.h"
#include "platform/platform.h"
#include "platform/safe_text.h"
#include "platform/terminal/locale.h"
#include "platform/terminal/terminal_platform.h"
#ifdef DICEDARE_SERVER
#include "server/serve.h"
#include "server/share.h"
#endif

namespace {

// Exit codes besides 0: the program cannot run here, or was asked wrongly.
constexpr int kCannotRun = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: dicedare [LETTERS...]\n"
    "       dicedare --share [LETTERS...] [--web HOST:PORT] [--ssh HOST:PORT|off]\n"
    "       dicedare serve [OPTIONS]\n"
    "       dicedare -h | --help | --version\n"
    "\n"
    "A dice game for one to seven players on a terminal of at least 80x25.\n"
    "\n"
    "Start-up options are letters. Each of the letters B D F M N P R S T found in\n"
    "the arguments (either case, first 20 characters of each argument) toggles\n"
    "one option; every other character is ignored, so 'dicedare s', 'dicedare -s'\n"
    "and 'dicedare /S' all start without sound, and 'dicedare fs' also fast.\n"
    "  B  monochrome colours       (off by default; on without colours or NO_COLOR)\n"
    "  D  demo mode                (off by default)\n"
    "  F  fast mode, no animation  (off by default)\n"
    "  M  leave the mouse unused   (off by default)\n"
    "  N  next-player prompt       (on by default)\n"
    "  P  pips on the dice         (on by default; off shows numerals)\n"
    "  R  round prompt             (on by default)\n"
    "  S  sound                    (on by default)\n"
    "  T  Top Ten file             (on by default)\n"
    "\n"
    "  --share     play here and let others join this game from their own\n"
    "              screens: it prints a link for a browser and an ssh command\n"
    "              before the game starts ('dicedare --share --help')\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Keys at every prompt: F1 help, Esc leave, B command prompt (type JX to\n"
    "come back), D demo mode, F fast mode, I program information, N next-player\n"
    "prompt, R round prompt, S sound, T Top Ten, W statistics; during a turn\n"
    "also A all scores and P pips. Arrow keys, Enter and the mouse answer the\n"
    "prompts.\n"
    "\n"
    "Top Ten: kept in DCDARE.SCR in the directory the game starts in, or in the\n"
    "file named by DICEDARE_SCORES (one table wherever you start the game).\n"
    "\n"
    "Environment:\n"
    "  DICEDARE_SCORES  the Top Ten file to use instead of ./DCDARE.SCR\n"
    "  NO_COLOR         when set and not empty, start in monochrome\n"
    "\n"
    "Exit status: 0 normal end; 1 cannot run here (no terminal, or one without\n"
    "cursor addressing); 2 unknown option; 128+n stopped by signal n.\n";

constexpr const char* kUsageHint =
    "Start-up options are letters, as in 'dicedare s' (no sound) or 'dicedare fs';\n"
    "'dicedare --help' lists them.\n";
// As GNU programs take them: the option whole, or any start of it that no
// other option shares ("--he", "--ver", "--sh"). They share no letter after "--".
bool LongOptionIs(std::string_view arg, std::string_view option) {
  return arg.size() > 2 && arg.starts_with("--") && option.starts_with(arg);
}

}  // namespace

int main(int argc, char** argv) {
  // Outside a UTF-8 locale the terminal may read bytes, where 0x9B is CSI:
  // what is quoted from outside then goes out in ASCII.
  dd::SetOutputIsUtf8(dd::LocaleIsUtf8());
  if (argc >= 2 && std::string_view(argv[1]) == "serve") {
#ifdef DICEDARE_SERVER
    return dd::server::RunServe(std::vector<std::string>(argv + 2, argv + argc));
#else
    std::fputs("dicedare: this build has no room server; './play.sh serve' builds one with it.\n", stderr);
    return kCannotRun;
#endif
  }
  // Shared, the game runs in a room of its own server; its options are the server's.
  for (int i = 1; i < argc; ++i) {
    if (!LongOptionIs(argv[i], "--share")) continue;
#ifdef DICEDARE_SERVER
    return dd::server::RunShare(std::vector<std::string>(argv + 1, argv + argc));
#else
    std::fputs("dicedare: this build has no room server; './play.sh --share' builds one with it.\n", stderr);
    return kCannotRun;
#endif
  }
  // Everything that answers without playing is settled here, before the
  // terminal is touched. The first such argument decides.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-h" || LongOptionIs(arg, "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (LongOptionIs(arg, "--version")) {
      std::printf("dicedare %s\n", DICEDARE_VERSION);
      return 0;
    }
    // Read as letters, "--no-sound" would switch on demo mode and switch off
    // the prompts: a long option is refused rather than guessed at.
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "dicedare: unknown option %s\n", dd::SafeText(arg).c_str());
      std::fputs(kUsageHint, stderr);
      return kUsageError;
    }
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dicedare: standard input and output must be a terminal (80x25 or larger); not starting.\n", stderr);
    return kCannotRun;
  }
  if (const std::string why = dd::TerminalPlatform::Refusal(); !why.empty()) {
    std::fprintf(stderr, "%s\n", dd::SafeText(why).c_str());
    return 1;
  }
  dd::TerminalPlatform platform(argc, argv);
  dd::SetPlatform(&platform);
  dd::RunSession();
}
