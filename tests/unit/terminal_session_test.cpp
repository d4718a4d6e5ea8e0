// The terminal session and the terminal platform on a pseudo-terminal of
// the test's own. The session is one per process and installs signal
// handlers, so every case runs in a child process (a death test) and
// reports a broken expectation on stderr with a failing exit code.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal_platform.h"

namespace dd {
namespace {

constexpr int kQuitHandlerCode = 50;

struct Pty {
  int master = -1;
  int slave = -1;
};

Pty OpenPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return Pty{};
  p.slave = open(ptsname(p.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(p.slave, TIOCSWINSZ, &ws);
  return p;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  _exit(1);
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Everything the program wrote so far.
std::string Drain(int master) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) return out;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

SessionSetup SetupOn(const Pty& p) {
  SessionSetup s;
  s.inFd = p.slave;
  s.outFd = p.slave;
  return s;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Flow control is off while the game owns the terminal, so Ctrl-S is a key
// and not a freeze of the picture; everything comes back at the end.
void FlowControlOffWhileRunning() {
  const Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  termios found{};
  tcgetattr(p.slave, &found);
  found.c_iflag |= IXON;
  tcsetattr(p.slave, TCSANOW, &found);
  BeginTerminalSession(SetupOn(p));
  termios running{};
  tcgetattr(p.slave, &running);
  Check((running.c_iflag & IXON) == 0, "IXON is still on in the game");
  Check((running.c_lflag & (ICANON | ECHO)) == 0, "not in cbreak mode");
  Check((running.c_lflag & ISIG) != 0, "Ctrl-C and Ctrl-Z lost their meaning");
  EnterConsoleMode();
  EnterFullScreenMode();
  tcgetattr(p.slave, &running);
  Check((running.c_iflag & IXON) == 0, "IXON is on again after the console");
  EndTerminalSession();
  termios after{};
  tcgetattr(p.slave, &after);
  Check(SameModes(after, found), "the modes are not as they were found");
  _exit(0);
}

// The console's colours are in force until the program ends; whatever way
// it ends, the terminal gets its own attributes back.
void ConsoleColoursResetAtTheEnd() {
  const Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  BeginTerminalSession(SetupOn(p));
  EnterConsoleMode();
  SetConsoleColours("\x1b[37;40m");
  Drain(p.master);
  EndTerminalSession();
  const std::string out = Drain(p.master);
  Check(out.find("\x1b[0m") != std::string::npos, "no SGR 0 after the console: " + out.substr(0, 80));
  Check(out.find("\x1b[?25h") != std::string::npos, "the cursor is not shown again");
  Check(out.find("\x1b[?1049l") == std::string::npos, "left the alternate screen twice");
  _exit(0);
}

// While the game owns the terminal, Meta is sent as Esc (DECSET 1036), with
// the terminal's own setting saved before and restored on every way back to
// the shell or the console; each save has its restore.
void MetaSendsEscapeOnlyInTheGame() {
  const Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  const std::string saveAndSet = "\x1b[?1036s\x1b[?1036h";
  const std::string restore = "\x1b[?1036r";
  BeginTerminalSession(SetupOn(p));
  std::string out = Drain(p.master);
  Check(out.find(saveAndSet) != std::string::npos, "Meta-sends-Esc not asked for at the start: " + out.substr(0, 80));
  Check(out.find(restore) == std::string::npos, "restored before the end");
  EnterConsoleMode();
  out = Drain(p.master);
  Check(out.find(restore) != std::string::npos, "not restored for the console: " + out);
  EnterFullScreenMode();
  out = Drain(p.master);
  Check(out.find(saveAndSet) != std::string::npos, "not asked for again after the console");
  EndTerminalSession();
  out = Drain(p.master);
  Check(out.find(restore) != std::string::npos, "not restored at the end: " + out);
  Check(out.find(saveAndSet) == std::string::npos, "asked for again at the end");
  _exit(0);
}

// A suspend at the console hands the terminal back with its attributes; a
// resume puts the console's own modes and colours back, whatever the shell
// did meanwhile. Alone in a session of its own, the process is not really
// stopped by SIGTSTP, so the handler runs straight through to the resume.
void SuspendAndResumeAtTheConsole() {
  if (setsid() < 0) Fail("setsid");
  const Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  BeginTerminalSession(SetupOn(p));
  EnterConsoleMode();
  SetConsoleColours("\x1b[37;40m");
  Drain(p.master);
  // What a shell may leave behind.
  termios shell{};
  tcgetattr(p.slave, &shell);
  shell.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raise(SIGTSTP);
  tcsetattr(p.slave, TCSANOW, &shell);
  raise(SIGTSTP);
  const std::string out = Drain(p.master);
  termios resumed{};
  tcgetattr(p.slave, &resumed);
  Check((resumed.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO), "the console does not echo lines after a resume");
  const size_t reset = out.rfind("\x1b[0m");
  const size_t colours = out.rfind("\x1b[37;40m");
  Check(reset != std::string::npos, "a suspend kept the console's colours");
  Check(colours != std::string::npos && colours > reset, "a resume did not set the console's colours again");
  _exit(0);
}

// After a hang-up a terminal that takes nothing does not hold the way out.
void WritesAfterAHangUpDoNotBlock() {
  const Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  BeginTerminalSession(SetupOn(p));
  raise(SIGHUP);
  Check(TakePendingSignals().quit == SIGHUP, "the hang-up asked for no stop");
  alarm(20);                            // a blocked write ends the test instead of hanging it
  const std::string big(1 << 20, 'x');  // far more than the terminal buffers
  WriteToTerminal(big);
  Check(TerminalLost(), "a terminal that takes nothing still counts as there");
  EndTerminalSession();
  _exit(0);
}

// EIO on a write: the terminal is gone, the program is asked to end as on
// a hang-up, and a broken pipe does not kill it.
void WriteErrorMeansTheTerminalIsGone() {
  Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  BeginTerminalSession(SetupOn(p));
  Drain(p.master);
  close(p.master);
  WriteToTerminal("after the end");
  Check(TerminalLost(), "EIO did not mark the terminal lost");
  Check(TakePendingSignals().quit == SIGHUP, "the loss asked for no stop");
  struct sigaction pipe {};
  sigaction(SIGPIPE, nullptr, &pipe);
  Check(pipe.sa_handler == SIG_IGN, "SIGPIPE would still kill the program");
  EndTerminalSession();
  _exit(0);
}

void QuitHandler(int signal) { _exit(signal == SIGHUP ? kQuitHandlerCode : 2); }

// The whole platform on the pseudo-terminal as its standard input and
// output; closing the far side is the terminal going away.
TerminalPlatform& PlatformOnPty(Pty& p) {
  Check(p.slave >= 0, "no pseudo-terminal");
  dup2(p.slave, STDIN_FILENO);
  dup2(p.slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  static char name[] = "dicedare";
  static char* argv[] = {name, nullptr};
  auto* platform = new TerminalPlatform(1, argv);
  SetPlatform(platform);
  platform->SetQuitHandler(QuitHandler);
  Drain(p.master);
  return *platform;
}

// End of input or EIO while waiting for a key: the quit handler runs (it
// saves a Top Ten that is due), as for SIGHUP; no stop around it.
void TerminalGoneAtAKeyWait() {
  Pty p = OpenPty();
  TerminalPlatform& platform = PlatformOnPty(p);
  close(p.master);
  alarm(20);
  platform.ReadKeyByte();
  Fail("ReadKeyByte returned");
}

void TerminalGoneAtTheConsole() {
  Pty p = OpenPty();
  TerminalPlatform& platform = PlatformOnPty(p);
  platform.ConsoleBegin();
  close(p.master);
  alarm(20);
  platform.ConsoleReadLine(80);
  Fail("ConsoleReadLine returned");
}

// Ctrl-D on an empty console line is not the terminal going away.
void CtrlDAtTheConsoleIsNotAnEnd() {
  Pty p = OpenPty();
  TerminalPlatform& platform = PlatformOnPty(p);
  platform.ConsoleBegin();
  const char typed[] =
      "\x04"
      "dir\n";
  Check(write(p.master, typed, sizeof typed - 1) == sizeof typed - 1, "write");
  alarm(20);
  Check(platform.ConsoleReadLine(80) == "dir", "the line after Ctrl-D was not read");
  _exit(0);
}

// ---- A terminal that stops reading, then a signal: the program still
// leaves, through its quit handler, with the terminal's modes as found and
// the sequences that give the screen back as the last thing written.

struct StallCheck {
  Pty pty;
  termios found{};
  int quitSeen = 0;
};
StallCheck stall;

void NoteQuit(int signal) { stall.quitSeen = signal; }

// Runs at std::exit, after the platform gave the terminal back.
void CheckGivenBack() {
  Check(stall.quitSeen == SIGTERM, "the quit handler did not run for SIGTERM");
  termios after{};
  tcgetattr(stall.pty.slave, &after);
  Check(SameModes(after, stall.found), "the modes are not as they were found");
  // What the terminal was left to read: the stale frames were thrown away,
  // so the way back is there in full.
  const std::string out = Drain(stall.pty.master);
  Check(out.find("\x1b[?1049l") != std::string::npos, "the normal screen was not asked for: " + out.substr(0, 80));
  Check(out.find("\x1b[?25h") != std::string::npos, "the cursor was not shown again");
}

// The state letter of a thread of this process.
char ThreadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Fills the terminal's buffer until it takes nothing more, as a terminal
// that stopped reading would leave it.
void FillTerminal(const Pty& p) {
  const int fd = open(ptsname(p.master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  Check(fd >= 0, "cannot open the terminal again");
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {}
  Check(errno == EAGAIN, "filling the terminal failed");
  close(fd);
}

// The signal comes while the picture waits for the terminal (whenBlocked),
// or before it starts to.
void StalledTerminalThenSigterm(bool whenBlocked) {
  stall.pty = OpenPty();
  Check(stall.pty.slave >= 0, "no pseudo-terminal");
  tcgetattr(stall.pty.slave, &stall.found);
  TerminalPlatform& platform = PlatformOnPty(stall.pty);
  platform.SetQuitHandler(NoteQuit);
  atexit(CheckGivenBack);
  alarm(20);  // a wait that never ends kills the test instead of hanging it
  FillTerminal(stall.pty);
  // A picture whose every cell changes colour: far more bytes than the
  // terminal holds, so the frame cannot fit in whatever room is left.
  for (size_t i = 0; i < kPageBytes; i += 2) {
    video.pages[0][i] = static_cast<uint8_t>('A' + i % 26);
    video.pages[0][i + 1] = static_cast<uint8_t>(i / 2 % 127 + 1);
  }

  const pid_t main = gettid();
  std::atomic<bool> presenting{false};
  // The sender takes no signals itself, so SIGTERM interrupts the picture.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread sender([&] {
    while (!presenting.load()) std::this_thread::yield();
    while (whenBlocked && ThreadState(main) != 'S') std::this_thread::yield();
    kill(getpid(), SIGTERM);
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  presenting.store(true);
  platform.Present();
  sender.join();
  platform.ReadKeyByte();  // acts on the signal: the quit handler, then the end
  Fail("ReadKeyByte returned");
}

// ---- Left and right margins: asked of a terminal whose description offers
// them, used only when its answer says it knows them.

// Cells of a tray's rows and of the columns beside it, every one its own.
void PaintRows(int shift) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const bool tray = c >= 27 && c <= 74 && r >= 3 && r <= 21;
      const int from = tray ? r + shift : r;
      video.pages[0][(r * kScreenCols + c) * 2] = static_cast<uint8_t>('a' + (from * 7 + c) % 26);
      video.pages[0][(r * kScreenCols + c) * 2 + 1] = static_cast<uint8_t>(tray ? 0x10 * (from % 7) + 15 : 0x1E);
    }
  }
}

// The far side answers the questions of the start with `answer` (nothing
// for the margins when it has no mode report); exits 0 when the platform
// scrolled the tray's columns within margins, 3 when it did not.
void MarginsAnswered(const char* term, std::string answer) {
  Pty p = OpenPty();
  Check(p.slave >= 0, "no pseudo-terminal");
  dup2(p.slave, STDIN_FILENO);
  dup2(p.slave, STDOUT_FILENO);
  setenv("TERM", term, 1);
  setenv("LANG", "C.UTF-8", 1);  // the width of ambiguous glyphs is asked too
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  alarm(20);
  std::string asked;
  std::thread far([&] {
    char buf[4096];
    while (asked.find("\x1b[6n") == std::string::npos) {
      const ssize_t n = read(p.master, buf, sizeof buf);
      if (n <= 0) return;
      asked.append(buf, static_cast<size_t>(n));
    }
    answer += "\x1b[1;1R";
    Check(write(p.master, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()), "write");
  });
  static char name[] = "dicedare";
  static char* argv[] = {name, nullptr};
  auto* platform = new TerminalPlatform(1, argv);
  SetPlatform(platform);
  far.join();
  const bool offered = std::string(term) == "xterm-256color";
  Check((asked.find("\x1b[?69$p") != std::string::npos) == offered, "asked about margins: " + asked);
  PaintRows(0);
  platform->Present();
  Drain(p.master);
  PaintRows(1);  // the tray's rows one up
  platform->Present();
  const std::string moved = Drain(p.master);
  _exit(moved.find("\x1b[?69h") != std::string::npos ? 0 : 3);
}

TEST(TerminalSessionDeathTest, MarginsOnlyWhereTheTerminalSaysItHasThem) {
  EXPECT_EXIT(MarginsAnswered("xterm-256color", "\x1b[?69;2$y"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(MarginsAnswered("xterm-256color", "\x1b[?69;1$y"), ::testing::ExitedWithCode(0), "");
  // Not known, known but for good off, or no answer at all (VTE, Konsole
  // and xterm.js take xterm's name): rows scroll only whole.
  EXPECT_EXIT(MarginsAnswered("xterm-256color", "\x1b[?69;0$y"), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(MarginsAnswered("xterm-256color", "\x1b[?69;4$y"), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(MarginsAnswered("xterm-256color", ""), ::testing::ExitedWithCode(3), "");
  // A description without them: never asked, never used, whatever comes.
  EXPECT_EXIT(MarginsAnswered("tmux-256color", "\x1b[?69;2$y"), ::testing::ExitedWithCode(3), "");
}

TEST(TerminalSessionDeathTest, AStalledTerminalDoesNotHoldTheWayOut) {
  EXPECT_EXIT(StalledTerminalThenSigterm(true), ::testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EXIT(StalledTerminalThenSigterm(false), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(TerminalSessionDeathTest, FlowControlIsOffWhileTheGameRuns) {
  EXPECT_EXIT(FlowControlOffWhileRunning(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalSessionDeathTest, TheConsolesColoursAreResetAtTheEnd) {
  EXPECT_EXIT(ConsoleColoursResetAtTheEnd(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalSessionDeathTest, MetaSendsEscapeOnlyWhileTheGameOwnsTheTerminal) {
  EXPECT_EXIT(MetaSendsEscapeOnlyInTheGame(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalSessionDeathTest, SuspendAndResumeAtTheConsole) {
  EXPECT_EXIT(SuspendAndResumeAtTheConsole(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminalSessionDeathTest, TheTerminalGoingAway) {
  EXPECT_EXIT(WritesAfterAHangUpDoNotBlock(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WriteErrorMeansTheTerminalIsGone(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(TerminalGoneAtAKeyWait(), ::testing::ExitedWithCode(kQuitHandlerCode), "");
  EXPECT_EXIT(TerminalGoneAtTheConsole(), ::testing::ExitedWithCode(kQuitHandlerCode), "");
  EXPECT_EXIT(CtrlDAtTheConsoleIsNotAnEnd(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dd
