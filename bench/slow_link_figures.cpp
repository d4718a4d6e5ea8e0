// Animations over slow links, seen from the player's side.
//
// The game's own routines run on the real terminal platform in a child on a
// pseudo-terminal; this program is the link and the player's terminal: it
// reads the child's output at 7,000 B/s (56 kbit/s), 1,200 B/s (9,600 bit/s)
// and 300 B/s (2,400 bit/s), keeps a picture of the screen from it, and
// answers the questions when they arrive, as a terminal at the far end
// would (the answers travel back at once: a dozen bytes).
// For the scorecard slide, a push, the game board and the blockers (3 runs
// each, on a picture of letters at 7,000 B/s and on a blank one below):
//  - lateness: when the picture the animation ends with is complete on the
//    far side (the routine then presents it as a prompt does, and a mark
//    follows it), after the end of its last wait on the game's side, which
//    keeps the designed schedule. Goal: within 100 ms plus the time to send
//    that picture once, whole, on the link.
//  - the prompt's picture that follows is whole: the far screen equals the
//    picture drawn once on a fresh terminal.
// Then the real program's fast demo (options D F S) for kDemoSeconds over the
// 7,000 B/s link: when its first game's picture arrives and how many games' ends
// ("Play again?") the far side saw. Goal: every game's end shown.
// With --silent the far side never answers: the pacing a terminal gets
// when its answers never come.
// With --ssh the same animations run under OpenSSH's sshd of this program's
// own on a loopback port, and the link is the ssh client's output, carried
// at 7,000 B/s: the same goal, 3 of 3 runs.
//
// Usage: slow_link_figures [--silent] [bytes-per-second ...]
//        slow_link_figures --ssh
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cursor_answers.h"
#include "far_terminal.h"
#include "game/session.h"
#include "game/turn.h"
#include "game_setup.h"
#include "link_allowance.h"
#include "loopback_sshd.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/screen/transitions.h"
#include "platform/terminal/terminal_platform.h"
#include "platform/vt/presenter.h"
#include "screens/title.h"
#include "support/fixture.h"
#include "ui/attributes.h"
#include "ui/state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kModemBytesPerSecond = 7000.0;
constexpr double kLinkRates[] = {kModemBytesPerSecond, 1200.0, 300.0};
constexpr double kSlackSeconds = 0.1;
constexpr int kRuns = 3;
constexpr double kDemoSeconds = 90;
// Marks the child writes after a picture, invisible to a terminal (APC).
constexpr const char* kReadyMark = "\x1b_dd-ready\x1b\\";
constexpr const char* kEndMark = "\x1b_dd-end\x1b\\";

double SecondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// A letter in every cell and runs of colour, so that every step of a
// slide or a shift sends real output.
void PaintPattern(uint8_t page) {
  dd::SelectPage(page);
  for (int i = 0; i < dd::kScreenRows * dd::kScreenCols; ++i) {
    const int r = i / dd::kScreenCols + 1;
    const int c = i % dd::kScreenCols + 1;
    dd::FillArea(r, c, 1, 1, dd::MakeAttr(static_cast<uint8_t>((c / 8 + r) % 7 + 1), 15),
                 static_cast<uint8_t>('a' + (i * 5 + page) % 26));
  }
  dd::SelectPage(0);
}

struct Item {
  const char* name;
  std::function<void(bool)> prepare;  // the picture before it, not timed; false: a blank one
  std::function<void()> run;
  bool alwaysLettered = false;  // its picture before is a full one at every rate
};

void PaintBefore(bool letters) {
  if (letters) {
    PaintPattern(0);
  } else {
    dd::SelectPage(0);
    dd::FillArea(1, 1, dd::kScreenRows, dd::kScreenCols, dd::MakeAttr(7, 0), ' ');
  }
}

std::vector<Item> Items() {
  return {
      {"scorecard slide",
       [](bool letters) {
         PaintBefore(letters);
         PaintPattern(1);
       },
       [] { dd::SlideRight(1, 0, 12, 4, 11, 20, 1, 10); }},
      {"one push", PaintBefore, [] { dd::RollDice(2, 25, 5); }},
      // The board replaces a whole picture (the names screen) on every link.
      {"game board", PaintBefore, [] { dd::DrawGameBoard(); }, true},
      {"blockers", PaintBefore, [] { dd::RollBlockers(8, 2); }},
  };
}

// ---------------------------------------------------------------- the child: the game's side

void WriteAll(int fd, const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// Between two animations the game waits at a prompt, where the terminal's
// answers wake it as they come (and teach it the link's timing): the same
// here, in short waits of the game's own, until this side says go.
void AwaitGo(int go) {
  for (;;) {
    pollfd fd{go, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) break;
    dd::DelayMs(5);
  }
  char b = 0;
  if (read(go, &b, 1) != 1) _exit(0);
}

// The picture of page 0 as one frame to a fresh terminal, with blinking
// glyphs shown or (the other half of the blink) hidden.
std::string WholePicture(bool blinkVisible) {
  dd::Presenter p;
  p.mode = dd::ColourMode::Direct;
  const dd::Frame frame{.page = dd::video.pages[0],
                        .cursorShape = dd::video.cursorShape,
                        .cursorRow = dd::video.cursorRow[0],
                        .cursorCol = dd::video.cursorCol[0],
                        .border = 0,
                        .blinkVisible = blinkVisible,
                        .size = dd::TermSize{25, 80}};
  return dd::PresentFrame(p, frame);
}

std::string Hex(const std::string& s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char ch : s) {
    out += kDigits[static_cast<uint8_t>(ch) >> 4];
    out += kDigits[static_cast<uint8_t>(ch) & 15];
  }
  return out;
}

[[noreturn]] void ChildMain(int results, int go, bool letters) {
  char arg0[] = "dicedare";
  char* argv[] = {arg0, nullptr};
  dd::TerminalPlatform platform(1, argv);
  dd::SetPlatform(&platform);
  bench::SetUpGame(false);
  for (const Item& item : Items()) {
    for (int run = 0; run < kRuns; ++run) {
      AwaitGo(go);
      item.prepare(letters || item.alwaysLettered);
      dd::CurrentPlatform().Present();
      WriteAll(STDOUT_FILENO, kReadyMark);
      AwaitGo(go);
      const Clock::time_point start = Clock::now();
      item.run();
      const Clock::time_point end = Clock::now();
      // As a prompt does after it: the picture whole.
      dd::CurrentPlatform().Present();
      WriteAll(STDOUT_FILENO, kEndMark);
      char line[160];
      std::snprintf(line, sizeof line, "%s|%.6f|%.6f|", item.name, SecondsOf(start), SecondsOf(end));
      WriteAll(results, line + Hex(WholePicture(true)) + "|" + Hex(WholePicture(false)) + "\n");
    }
  }
  platform.StopProgram(0);
}

// ---------------------------------------------------------------- this side: the link and the far terminal

struct Link {
  pid_t pid = -1;
  int master = -1;
  int results = -1;
  int go = -1;
  bool answer = true;
  bench::LinkAllowance pace;  // its rate: the bytes per second the link carries
  bench::CursorAnswers answers;
  bench::FarTerminal screen{25, 80};
  std::string arrived;  // all that reached the far side
  std::string pending;  // of the results pipe
};

// Moves bytes over the link for up to `seconds`, until mark (if any) has
// arrived after `from`. Returns when it arrived, or a time point of 0.
Clock::time_point Carry(Link& l, const char* mark, size_t from, double seconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[1024];
  while (Clock::now() < until) {
    if (mark != nullptr && l.arrived.find(mark, from) != std::string::npos) return Clock::now();
    const size_t may = l.pace.May(sizeof buf);
    if (may == 0) {
      usleep(2000);
      continue;
    }
    pollfd fd{l.master, POLLIN, 0};
    if (poll(&fd, 1, 5) <= 0) continue;
    const ssize_t n = read(l.master, buf, may);
    if (n <= 0) return Clock::time_point{};
    l.pace.Passed(static_cast<size_t>(n));
    const std::string_view got(buf, static_cast<size_t>(n));
    l.arrived.append(got);
    l.screen.Feed(got);
    if (l.answer) l.answers.Read(l.master, got);
  }
  return Clock::time_point{};
}

std::string ResultLine(Link& l, int timeoutMs) {
  char buf[65536];
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    const size_t nl = l.pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = l.pending.substr(0, nl);
      l.pending.erase(0, nl + 1);
      return line;
    }
    pollfd fd{l.results, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
    const ssize_t n = read(l.results, buf, sizeof buf);
    if (n <= 0) return "";
    l.pending.append(buf, static_cast<size_t>(n));
  }
  return "";
}

std::string Unhex(std::string_view h) {
  std::string out;
  const auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(v(h[i]) * 16 + v(h[i + 1]));
  return out;
}

void Go(Link& l) {
  const char b = 'g';
  [[maybe_unused]] const ssize_t n = write(l.go, &b, 1);
}

// The fast demo over the link: seconds to the first game's tray, the ends of
// games seen, and the last game's number the program had reached (from the
// last tray title seen, so at least that many games were shown).
int FastDemoFigures(bool answer) {
  Link l;
  l.answer = answer;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  l.pid = forkpty(&l.master, nullptr, nullptr, &size);
  if (l.pid < 0) return 1;
  if (l.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("DICEDARE_SCORES", "/dev/null", 1);
    execl(DICEDARE_BINARY, DICEDARE_BINARY, "DFS", static_cast<char*>(nullptr));
    _exit(127);
  }
  const Clock::time_point start = Clock::now();
  double firstGame = -1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < kDemoSeconds) {
    const size_t from = l.arrived.size() > 16 ? l.arrived.size() - 16 : 0;
    Carry(l, nullptr, 0, 0.25);
    // The first game's tray, titled "Game  1".
    if (firstGame < 0 && l.arrived.find("Game  1", from) != std::string::npos) {
      firstGame = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  int ends = 0;
  for (size_t at = l.arrived.find("Play again?"); at != std::string::npos; at = l.arrived.find("Play again?", at + 1)) {
    ++ends;
  }
  kill(l.pid, SIGKILL);
  waitpid(l.pid, nullptr, 0);
  close(l.master);
  std::printf(
      "  fast demo (D F S) for %.0f s: first game's picture after %.1f s, %d games' ends (\"Play again?\") "
      "shown, %.0f KB carried%s\n",
      kDemoSeconds, firstGame, ends, static_cast<double>(l.arrived.size()) / 1000,
      firstGame >= 0 && ends > 0 ? "" : "  <-- misses the goal");
  return firstGame >= 0 && ends > 0 ? 0 : 1;
}

// The animations over a link of `rate` bytes per second; returns how many
// missed their goal.
// The program run over ssh: this one, as the game's side, with the
// folder's pipes for its results and its go-aheads.
std::string ChildOverSsh(const bench::LoopbackSshd& ssh, bool letters) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  return "exec env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 DICEDARE_SCORES=/dev/null '" +
         std::string(self) + "' --child '" + ssh.dir() + "/results' '" + ssh.dir() + "/go' " + (letters ? "1" : "0");
}

[[noreturn]] void ExecClient(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int RateFigures(double rate, bool silent, const bench::LoopbackSshd* ssh = nullptr) {
  int resultPipe[2];
  int goPipe[2];
  if (ssh != nullptr) {
    // Opened both ways, so neither open waits for the far end.
    const std::string results = ssh->dir() + "/results", go = ssh->dir() + "/go";
    if (mkfifo(results.c_str(), 0600) != 0 || mkfifo(go.c_str(), 0600) != 0) return 1;
    resultPipe[0] = open(results.c_str(), O_RDWR | O_CLOEXEC);
    goPipe[1] = open(go.c_str(), O_RDWR | O_CLOEXEC);
    resultPipe[1] = goPipe[0] = -1;
    if (resultPipe[0] < 0 || goPipe[1] < 0) return 1;
  } else if (pipe(resultPipe) != 0 || pipe(goPipe) != 0) {
    return 1;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Link l;
  l.answer = !silent;
  l.pace.rate = rate;
  // Below the modem's rate the picture before is blank but for the board's:
  // a screenful of letters takes half a minute to arrive at 300 B/s.
  const bool letters = rate >= kModemBytesPerSecond;
  l.pid = forkpty(&l.master, nullptr, nullptr, &size);
  if (l.pid < 0) return 1;
  if (l.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    if (ssh != nullptr) ExecClient(ssh->Client(ChildOverSsh(*ssh, letters)));
    close(resultPipe[0]);
    close(goPipe[1]);
    ChildMain(resultPipe[1], goPipe[0], letters);
  }
  if (ssh == nullptr) {
    close(resultPipe[1]);
    close(goPipe[0]);
  }
  l.results = resultPipe[0];
  l.go = goPipe[1];

  std::printf(
      "far side%s at %.0f B/s (%.0f bit/s), %s, after a %s picture; goal: complete within %.0f ms plus the "
      "time to send the final picture once, %d of %d runs\n",
      ssh != nullptr ? " of ssh over loopback (OpenSSH's sshd and client)" : "", rate, rate * 8,
      silent ? "never answering" : "answering the game's questions", letters ? "lettered" : "blank",
      kSlackSeconds * 1000, kRuns, kRuns);
  int failures = 0;
  for (const Item& item : Items()) {
    int met = 0;
    int whole = 0;
    std::string lateness;
    for (int run = 0; run < kRuns; ++run) {
      Go(l);
      if (SecondsOf(Carry(l, kReadyMark, l.arrived.size(), 600)) == 0) {
        std::printf("  %s: the picture before it never arrived\n", item.name);
        ++failures;
        break;
      }
      Carry(l, nullptr, 0, 0.2);  // the link idle, as between two moves of a game
      const size_t from = l.arrived.size();
      Go(l);
      const Clock::time_point done = Carry(l, kEndMark, from, 600);
      const std::string line = ResultLine(l, 10000);
      const size_t a = line.find('|');
      const size_t b = line.find('|', a + 1);
      const size_t c = line.find('|', b + 1);
      if (SecondsOf(done) == 0 || c == std::string::npos || line.find('|', c + 1) == std::string::npos) {
        std::printf("  %s: the end never arrived\n", item.name);
        ++failures;
        break;
      }
      const double start = std::atof(line.c_str() + a + 1);
      const double end = std::atof(line.c_str() + b + 1);
      const size_t d = line.find('|', c + 1);
      const std::string picture = Unhex(std::string_view(line).substr(c + 1, d - c - 1));
      const std::string pictureBlinkHidden = Unhex(std::string_view(line).substr(d + 1));
      const double late = SecondsOf(done) - end;
      const double allowed = kSlackSeconds + static_cast<double>(picture.size()) / rate;
      bench::FarTerminal fresh(25, 80);
      fresh.Feed(picture);
      bench::FarTerminal freshBlinkHidden(25, 80);
      freshBlinkHidden.Feed(pictureBlinkHidden);
      const int differ = std::min(l.screen.Differences(fresh), l.screen.Differences(freshBlinkHidden));
      met += late <= allowed ? 1 : 0;
      whole += differ == 0 && l.screen.unknown == 0 ? 1 : 0;
      char figure[32];
      std::snprintf(figure, sizeof figure, "%s%.2f", lateness.empty() ? "" : ", ", late - allowed);
      lateness += figure;
      std::printf(
          "  %-16s run %d: %.2f s after its end (it ran %.2f s), %zu bytes carried, allowed %.2f s; picture %s\n",
          item.name, run + 1, late, end - start, l.arrived.size() - from, allowed,
          differ == 0 ? "whole" : (std::to_string(differ) + " cells wrong").c_str());
    }
    std::printf("  %-16s on time in %d of %d runs (s beyond the allowance: %s), prompt picture whole in %d of %d%s\n",
                item.name, met, kRuns, lateness.c_str(), whole, kRuns,
                met == kRuns && whole == kRuns ? "" : "  <-- misses the goal");
    if (met != kRuns || whole != kRuns) ++failures;
  }
  std::printf("  questions answered: %d; sequences the far picture did not know: %d\n", l.answers.total(),
              l.screen.unknown);
  close(l.go);
  // Let the child end on its own, over the slow link.
  Carry(l, nullptr, 0, 1.0);
  kill(l.pid, SIGKILL);
  waitpid(l.pid, nullptr, 0);
  close(l.master);
  close(l.results);
  return failures;
}

}  // namespace

// The same animations with the game under sshd: the ssh client's output is
// the link.
int SshFigures() {
  bench::LoopbackSshd ssh;
  const std::string why = ssh.Start();
  if (!why.empty()) {
    std::printf("ssh over loopback: not measured: %s  <-- misses the goal\n", why.c_str());
    return 1;
  }
  return RateFigures(kModemBytesPerSecond, false, &ssh);
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
    const int results = open(argv[2], O_WRONLY | O_CLOEXEC);
    const int go = open(argv[3], O_RDONLY | O_CLOEXEC);
    if (results < 0 || go < 0) return 2;
    ChildMain(results, go, std::strcmp(argv[4], "1") == 0);
  }
  if (argc == 2 && std::strcmp(argv[1], "--ssh") == 0) return SshFigures() == 0 ? 0 : 1;
  bool silent = false;
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--silent") == 0) {
      silent = true;
    } else if (std::atof(argv[i]) > 0) {
      rates.push_back(std::atof(argv[i]));
    }
  }
  if (rates.empty()) rates.assign(std::begin(kLinkRates), std::end(kLinkRates));
  int failures = 0;
  for (const double rate : rates) failures += RateFigures(rate, silent);
  if (std::find(rates.begin(), rates.end(), kModemBytesPerSecond) != rates.end()) failures += FastDemoFigures(!silent);
  return failures == 0 ? 0 : 1;
}
