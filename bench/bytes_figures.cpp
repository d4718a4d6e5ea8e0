// Bytes the program sends to its terminal and how it copes with a slow one.
//  - A whole demo game (options D S, sound off) at normal speed and fast
//    (D F S) on the scripted platform, every frame put through this build's
//    presenter as on an xterm-256color that keeps up, up to "Play again?":
//    bytes in all, for the title screens (up to the player names) and by the
//    wait that presented them, the share of SGR, of cursor moves and of text.
//  - The real binary on an 80x25 pseudo-terminal, the demo with its
//    animations (options D S), read at full speed and at
//    7 KB/s (a 56 kbit/s link): when the game board is complete (its status
//    line arrives) in each case, and the bytes of that picture drawn once;
//    then the bytes of a whole normal-speed demo game read at full speed.
//  - Normal-speed demo games in direct colour of several seeds on the
//    scripted platform, as on xterm and as on a terminal without left and
//    right margins, and of the real binary (seeded from the clock, so each
//    plays another game) on a far side that answers as xterm does: each
//    game's bytes, their median and largest.
// Goals: a fast game at most 1.56 MB; of the normal-speed games in direct
// colour, every one at most 1.55 MB and their median at most 1.2 MB; on the
// slow link the board ends no later than its designed end plus the time to
// send its final picture once.
//
// Usage: bytes_figures [path to a dicedare binary]
//        bytes_figures --scripted      (the scripted figures only)
//        bytes_figures --dump DIR [--margins]
//                      (samples for bench/tmux_identity.sh, bench/xterm_identity.sh)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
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
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cursor_answers.h"
#include "game/session.h"
#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/vt/presenter.h"
#include "support/fixture.h"
#include "support/presenting_platform.h"
#include "ui/state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFastGameBytes = 1.56e6;
constexpr double kEveryGameBytes = 1.55e6;
constexpr double kMedianGameBytes = 1.2e6;
constexpr uint32_t kSampledSeeds = 12;
constexpr int kRealGames = 8;
constexpr double kSlowLinkBytesPerSecond = 7000.0;
constexpr const char* kGameEnd = "Play again?";
constexpr const char* kTitleEnd = " Player Names ";
constexpr const char* kBoardDone = "(MIT), Dicedare team";

struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child Spawn(const char* binary, const char* options, bool direct) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Child c;
  c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (direct) {
      setenv("COLORTERM", "truecolor", 1);
    } else {
      unsetenv("COLORTERM");
    }
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    setenv("DICEDARE_SCORES", "/dev/null", 1);
    execl(binary, binary, options, static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

void Stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
  }
  if (c.master >= 0) close(c.master);
  c = Child{};
}

struct Reading {
  std::string bytes;
  double markSeconds = -1;  // when the mark had arrived, from the start
};

// Reads until mark has arrived or the time is up; bytesPerSecond 0 reads as
// fast as the program writes.
Reading ReadUntil(Child& c, const char* mark, double bytesPerSecond, double limitSeconds) {
  Reading r;
  const Clock::time_point start = Clock::now();
  double allowance = 0;
  Clock::time_point last = start;
  char buf[65536];
  for (;;) {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    if (elapsed > limitSeconds) break;
    size_t want = sizeof buf;
    if (bytesPerSecond > 0) {
      allowance = std::min(allowance + std::chrono::duration<double>(now - last).count() * bytesPerSecond, 1024.0);
      last = now;
      if (allowance < 64) {
        usleep(5000);
        continue;
      }
      want = static_cast<size_t>(allowance);
    }
    pollfd fd{c.master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    const ssize_t n = read(c.master, buf, want);
    if (n <= 0) break;
    allowance -= static_cast<double>(n);
    const size_t before = r.bytes.size();
    r.bytes.append(buf, static_cast<size_t>(n));
    const size_t from = before > 64 ? before - 64 : 0;
    if (r.bytes.find(mark, from) != std::string::npos) {
      r.markSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      r.bytes.resize(r.bytes.find(mark, from) + std::string(mark).size());
      break;
    }
  }
  return r;
}

// Reads every child at full speed at once until each has sent mark; the
// bytes of those that did. Each answers its game's questions at once, as
// xterm does (left and right margins included).
std::vector<size_t> ReadAllUntil(std::vector<Child>& children, const char* mark, double limitSeconds) {
  std::vector<std::string> got(children.size());
  std::vector<bench::CursorAnswers> answers(children.size(), bench::CursorAnswers(true));
  std::vector<bool> done(children.size(), false);
  const Clock::time_point start = Clock::now();
  std::vector<size_t> sizes;
  char buf[65536];
  while (sizes.size() < children.size() && std::chrono::duration<double>(Clock::now() - start).count() < limitSeconds) {
    std::vector<pollfd> fds;
    for (const Child& c : children) fds.push_back(pollfd{c.master, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < children.size(); ++i) {
      if (done[i] || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(children[i].master, buf, sizeof buf);
      if (n <= 0) {
        done[i] = true;
        continue;
      }
      const size_t from = got[i].size() > 64 ? got[i].size() - 64 : 0;
      got[i].append(buf, static_cast<size_t>(n));
      answers[i].Read(children[i].master, std::string_view(buf, static_cast<size_t>(n)));
      const size_t at = got[i].find(mark, from);
      if (at != std::string::npos) {
        done[i] = true;
        sizes.push_back(at + std::string(mark).size());
      }
    }
    if (std::all_of(done.begin(), done.end(), [](bool d) { return d; })) break;
  }
  return sizes;
}

struct Shares {
  size_t total = 0, sgr = 0, moves = 0, shortJumps = 0, text = 0, other = 0;
};

int Digits(const std::string& s, size_t& i) {
  int v = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    ++i;
    any = true;
  }
  return any ? v : -1;
}

// Sorts the bytes into SGR, cursor moves (CUP, CUF and the like, CR, LF),
// text and the rest; a CUP of 1 to 4 columns along the same row is a short
// jump.
Shares Classify(const std::string& s) {
  Shares out;
  out.total = s.size();
  int row = 1, col = 1;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> n;
      bool priv = j < s.size() && (s[j] == '?' || s[j] == '>');
      if (priv) ++j;
      for (;;) {
        n.push_back(Digits(s, j));
        if (j < s.size() && s[j] == ';') {
          ++j;
          continue;
        }
        break;
      }
      while (j < s.size() && (static_cast<uint8_t>(s[j]) < 0x40 || static_cast<uint8_t>(s[j]) > 0x7E)) ++j;
      if (j >= s.size()) break;
      const char final = s[j];
      const size_t len = j + 1 - i;
      if (final == 'm') {
        out.sgr += len;
      } else if (!priv && (final == 'H' || final == 'f')) {
        out.moves += len;
        const int r = n.empty() || n[0] < 1 ? 1 : n[0];
        const int c = n.size() < 2 || n[1] < 1 ? 1 : n[1];
        if (r == row && c - col >= 1 && c - col <= 4) out.shortJumps += len;
        row = r;
        col = c;
      } else if (!priv &&
                 (final == 'C' || final == 'D' || final == 'A' || final == 'B' || final == 'G' || final == 'd')) {
        out.moves += len;
        const int k = n.empty() || n[0] < 1 ? 1 : n[0];
        if (final == 'C') col += k;
        if (final == 'D') col -= k;
        if (final == 'A') row -= k;
        if (final == 'B') row += k;
        if (final == 'G') col = k;
        if (final == 'd') row = k;
      } else {
        out.other += len;
      }
      i = j + 1;
    } else if (b == '\r' || b == '\n') {
      out.moves += 1;
      if (b == '\r') col = 1;
      if (b == '\n') ++row;
      ++i;
    } else if (b == 0x1B) {
      out.other += std::min<size_t>(3, s.size() - i);
      i += 3;
    } else {
      ++out.text;
      if ((b & 0xC0) != 0x80) ++col;
      ++i;
    }
  }
  return out;
}

double Pct(size_t part, size_t whole) { return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / whole; }

void PrintShares(const char* what, const Shares& s) {
  std::printf("  %-34s %9zu bytes  SGR %4.1f %%  moves %4.1f %% (short CUP jumps %4.1f %%)  text %4.1f %%\n", what,
              s.total, Pct(s.sgr, s.total), Pct(s.moves, s.total), Pct(s.shortJumps, s.total), Pct(s.text, s.total));
}

// The game board as the demo leaves it, drawn once on a fresh terminal by
// this build's presenter (the scripted platform runs the same game code).
size_t BoardPictureBytes(dd::ColourMode mode) {
  struct Done {};
  dd::test::ResetGlobals();
  dd::ScriptedPlatform sys;
  sys.args = {"DS"};
  dd::SetPlatform(&sys);
  size_t bytes = 0;
  sys.onPoll = [&] {
    if (!dd::session.boardDrawn) return;
    dd::Presenter p;
    p.mode = mode;
    const dd::Frame frame{.page = dd::video.pages[0],
                          .cursorShape = dd::HiddenCursor,
                          .cursorRow = 1,
                          .cursorCol = 1,
                          .border = 0,
                          .blinkVisible = true,
                          .size = dd::TermSize{}};
    bytes = dd::PresentFrame(p, frame).size();
    throw Done{};
  };
  try {
    dd::RunSession();
  } catch (const Done&) {}
  dd::SetPlatform(nullptr);
  return bytes;
}

bool PageShows(std::string_view text) {
  std::string rows;
  for (int i = 0; i < dd::kPageCells; ++i) rows.push_back(static_cast<char>(dd::video.pages[0][i * 2]));
  return rows.find(text) != std::string::npos;
}

struct ScriptedBytes {
  std::string title, game;
  std::map<int, size_t> byWait;  // bytes by the wait that presented them
};

// A whole demo game on the scripted platform up to "Play again?", every
// frame presented as on xterm-256color (which shifts and scrolls).
ScriptedBytes ScriptedDemoGame(dd::ColourMode mode, const char* options, uint32_t seed = 1, bool margins = true) {
  struct Done {};
  dd::test::ResetGlobals();
  dd::ScriptedPlatform sys;
  sys.seed = seed;
  sys.args = {options};
  dd::Presenter presenter;
  presenter.mode = mode;
  presenter.shiftCells = true;
  presenter.scrollRows = true;
  presenter.scrollColumns = margins;
  dd::test::PresentingPlatform watch(sys, presenter);
  ScriptedBytes out;
  watch.onFrame = [&](const std::string& bytes, const dd::Frame&, uint16_t waitMs) {
    out.game += bytes;
    out.byWait[waitMs] += bytes.size();
  };
  dd::SetPlatform(&watch);
  sys.onPoll = [&] {
    if (out.title.empty() && PageShows(kTitleEnd)) out.title = out.game;
    if (PageShows(kGameEnd)) {
      watch.Present(0);
      throw Done{};
    }
  };
  try {
    dd::RunSession();
  } catch (const Done&) {}
  dd::SetPlatform(nullptr);
  return out;
}

// Writes, for every 150th frame of the normal-speed demo game in direct
// colour that sends anything, what the terminal got up to it twice: from a
// presenter that shifts and scrolls (DIR/shifted-N) and from one that does
// neither (DIR/plain-N), for bench/tmux_identity.sh to replay through tmux;
// with margins, the first also scrolls blocks of columns, for
// bench/xterm_identity.sh to replay through xterm.
int DumpSamples(const char* dir, bool margins) {
  struct Done {};
  dd::test::ResetGlobals();
  dd::ScriptedPlatform sys;
  sys.args = {"DS"};
  dd::Presenter shifting;
  shifting.shiftCells = true;
  shifting.scrollRows = true;
  shifting.scrollColumns = margins;
  dd::Presenter plain;
  dd::test::PresentingPlatform watch(sys, shifting);
  std::string shifted, drawn;
  int frames = 0;
  bool ok = true;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    ok = ok && f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
  };
  watch.onFrame = [&](const std::string& bytes, const dd::Frame& f, uint16_t) {
    shifted += bytes;
    drawn += dd::PresentFrame(plain, f);
    if (bytes.empty() || ++frames % 150 != 0) return;
    write("shifted-" + std::to_string(frames), shifted);
    write("plain-" + std::to_string(frames), drawn);
  };
  dd::SetPlatform(&watch);
  sys.onPoll = [&] {
    if (PageShows(kGameEnd)) throw Done{};
  };
  try {
    dd::RunSession();
  } catch (const Done&) {}
  dd::SetPlatform(nullptr);
  std::printf("%d frames, every 150th written to %s\n", frames, dir);
  return ok ? 0 : 1;
}

// Each game's size, then the median and the largest against the goals.
void PrintSample(const char* what, std::vector<size_t> sizes) {
  if (sizes.empty()) return;
  std::printf("  %s (MB):", what);
  for (const size_t n : sizes) std::printf(" %.2f", static_cast<double>(n) / 1e6);
  std::sort(sizes.begin(), sizes.end());
  const size_t half = sizes.size() / 2;
  const double median = sizes.size() % 2 == 1 ? static_cast<double>(sizes[half])
                                              : (static_cast<double>(sizes[half - 1]) + sizes[half]) / 2;
  std::printf("\n  median %.2f MB (goal: at most %.2f), largest %.2f MB (goal: every one at most %.2f), %zu games\n",
              median / 1e6, kMedianGameBytes / 1e6, static_cast<double>(sizes.back()) / 1e6, kEveryGameBytes / 1e6,
              sizes.size());
}

// On xterm, which has left and right margins (and says so when asked), and
// on a terminal that scrolls only whole rows (tmux, screen, VTE, xterm.js).
void PrintScriptedSample() {
  for (const bool margins : {true, false}) {
    std::vector<size_t> sizes;
    for (uint32_t seed = 1; seed <= kSampledSeeds; ++seed) {
      sizes.push_back(ScriptedDemoGame(dd::ColourMode::Direct, "DS", seed, margins).game.size());
    }
    std::printf("Normal-speed demo games in direct colour, seeds 1..%u, every frame sent, %s:\n", kSampledSeeds,
                margins ? "as on xterm (rows, cells and blocks of columns scroll)"
                        : "as on tmux, screen, VTE or xterm.js (whole rows scroll, cells shift)");
    PrintSample("scripted", sizes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--dump") {
    return DumpSamples(argv[2], argc > 3 && std::string_view(argv[3]) == "--margins");
  }
  const bool scriptedOnly = argc > 1 && std::string_view(argv[1]) == "--scripted";
  const char* binary = argc > 1 && !scriptedOnly ? argv[1] : DICEDARE_BINARY;
  std::printf("Presenter over the scripted demo game (options D S, and D F S for fast), every frame sent:\n");
  for (const dd::ColourMode mode : {dd::ColourMode::Direct, dd::ColourMode::Palette256, dd::ColourMode::Ansi16}) {
    const ScriptedBytes fast = ScriptedDemoGame(mode, "DFS");
    const ScriptedBytes normal = ScriptedDemoGame(mode, "DS");
    std::printf("%s:\n", mode == dd::ColourMode::Direct       ? "Direct colour"
                         : mode == dd::ColourMode::Palette256 ? "256 colours"
                                                              : "16 colours");
    PrintShares("title screens (fast, to the names)", Classify(fast.title));
    const Shares all = Classify(fast.game);
    PrintShares("full fast demo game", all);
    std::printf("  %.2f MB (goal: at most %.2f MB)\n", static_cast<double>(all.total) / 1e6, kFastGameBytes / 1e6);
    const Shares slow = Classify(normal.game);
    PrintShares("full normal-speed demo game", slow);
    if (mode == dd::ColourMode::Direct) {
      std::printf("  %.2f MB (goal: at most %.2f MB)\n", static_cast<double>(slow.total) / 1e6, kEveryGameBytes / 1e6);
    }
    std::printf("  of it, the frames presented by a wait of (ms): ");
    for (const auto& [wait, bytes] : normal.byWait) {
      if (bytes * 100 >= slow.total) std::printf("%d: %zu KB  ", wait, bytes / 1000);
    }
    std::printf("(waits with at least 1 %% of the bytes)\n");
  }

  PrintScriptedSample();
  if (scriptedOnly) return 0;
  std::printf("\nThe real binary %s on an 80x25 pseudo-terminal:\n", binary);
  std::printf("Game board drawing with animations (options D S, direct colour):\n");
  Child fast = Spawn(binary, "DS", true);
  const Reading quick = ReadUntil(fast, kBoardDone, 0, 120);
  Stop(fast);
  Child slow = Spawn(binary, "DS", true);
  const Reading late = ReadUntil(slow, kBoardDone, kSlowLinkBytesPerSecond, 300);
  Stop(slow);
  const size_t board = BoardPictureBytes(dd::ColourMode::Direct);
  const double once = static_cast<double>(board) / kSlowLinkBytesPerSecond;
  if (quick.markSeconds < 0 || late.markSeconds < 0) {
    std::printf("  the board was not seen complete (fast %.1f s, slow %.1f s)\n", quick.markSeconds, late.markSeconds);
    return 1;
  }
  std::printf("  designed end (read at full speed)   %6.2f s after start, %zu bytes sent to then\n", quick.markSeconds,
              quick.bytes.size());
  std::printf("  actual end at 7 KB/s (56 kbit/s)    %6.2f s after start, %zu bytes sent to then\n", late.markSeconds,
              late.bytes.size());
  std::printf("  lag %.2f s; the board picture once is %zu bytes = %.2f s at 7 KB/s (goal: lag at most that)\n",
              late.markSeconds - quick.markSeconds, board, once);

  // The game is seeded from the clock, so each plays another game; several
  // at once, each read at full speed, take minutes rather than a quarter hour.
  std::printf("%d whole normal-speed demo games (options D S, direct colour) side by side, read at full speed:\n",
              kRealGames);
  std::vector<Child> children;
  for (int i = 0; i < kRealGames; ++i) children.push_back(Spawn(binary, "DS", true));
  const std::vector<size_t> sizes = ReadAllUntil(children, kGameEnd, 900);
  for (Child& c : children) Stop(c);
  if (sizes.size() < children.size()) {
    std::printf("  \"%s\" came in only %zu of %d games\n", kGameEnd, sizes.size(), kRealGames);
    return 1;
  }
  PrintSample("real binary", sizes);
  return 0;
}
