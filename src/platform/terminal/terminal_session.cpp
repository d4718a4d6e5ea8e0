#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/terminal/held_stderr.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace dd {

namespace {

enum Mode : int { kOff = 0, kFullScreen = 1, kConsole = 2 };

// Everything below is read by signal handlers, so it is built before they
// are installed and only flags change afterwards.
int inFd = 0;
int outFd = 1;
termios savedModes{};
termios cbreakModes{};
termios consoleModes{};
std::string enterPlain;  // the full-screen picture without mouse reporting
std::string enterWithMouse;
std::string leavePlain;      // back to the terminal as found
std::string leaveWithStyle;  // the same, also asking for the terminal's own cursor
// Leaving the line console: it is already on the normal screen, but its
// colours (and a cursor style the picture set) are still in force.
std::string leaveConsolePlain;
std::string leaveConsoleWithStyle;
int wakePipe[2] = {-1, -1};

// The console's colours, sent again when the program resumes in it. A plain
// buffer with its length, so a handler never sees a half-written string.
char consoleSgr[64];
volatile sig_atomic_t consoleSgrSize = 0;

volatile sig_atomic_t mode = kOff;
volatile sig_atomic_t mouseOn = 0;
volatile sig_atomic_t styleChanged = 0;
// Set by the handlers and taken by the program in one step (exchange), so
// a signal that arrives while they are read is never lost.
static_assert(std::atomic<int>::is_always_lock_free, "the handlers need lock-free flags");
std::atomic<int> quitSignal{0};
std::atomic<int> redrawWanted{0};
std::atomic<int> resumedFlag{0};
volatile sig_atomic_t answersOwed = 0;
// Input the stop read before giving the terminal up, for the program to
// take after the resume. Written only by the stop handler, with SIGTSTP
// blocked while the program takes it.
char stopInput[4096];
volatile sig_atomic_t stopInputSize = 0;
int64_t stopInputAtNs = 0;
// The program is on its way out (a quit signal, a hang-up, the terminal
// gone, a crash): no write may hold it up for long.
volatile sig_atomic_t leaving = 0;
// While leaving, the terminal took nothing for a second: what it still held
// was thrown away, and the next write it does not take marks it lost.
volatile sig_atomic_t stalled = 0;
// The terminal is gone: nothing more is written to it.
volatile sig_atomic_t terminalLost = 0;
bool begun = false;
bool stderrOnTerminal = false;

// While leaving, a terminal that takes no output for this long counts as
// stalled, so the program still reaches its end (and the Top Ten its file).
constexpr int64_t kHungWriteMs = 1000;
// Once asked to end, the program is gone within this long; giving the
// terminal back takes a little of it.
constexpr int64_t kLeaveWithinMs = 1500;
constexpr int64_t kGiveBackMs = 250;
// A write that waits for the terminal looks again this often, so a signal
// that arrives just before the wait is acted on soon.
constexpr int64_t kRecheckMs = 100;

// How long a stop waits for answers the terminal owes before it goes.
constexpr int kStopWaitMs = 300;

constexpr std::array<int, 4> kQuitSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe. A write to a terminal that has gone must not kill
// the program before it has saved what it must.
void IgnoreBrokenPipe() {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
}

void Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
}

// When the program was first asked to end (monotonic ms), -1 until then:
// what it does on the way out must fit in the time it promises.
static_assert(std::atomic<int64_t>::is_always_lock_free, "the handlers need lock-free flags");
std::atomic<int64_t> leavingSinceMs{-1};

int64_t NowMs();

// Async-signal-safe.
void NoteLeaving() {
  leaving = 1;
  int64_t none = -1;
  leavingSinceMs.compare_exchange_strong(none, NowMs());
}

// The program is asked to end as on a hang-up, through the same path as a
// signal stop.
void MarkLost() {
  terminalLost = 1;
  NoteLeaving();
  IgnoreBrokenPipe();
  int none = 0;
  quitSignal.compare_exchange_strong(none, SIGHUP);
  Wake();
}

// Async-signal-safe.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The terminal is written through a descriptor of its own that never
// blocks (the shell shares the usual one, so its flags stay as they are):
// a write that waits does so in poll(2), where it can give up. -1 until
// first needed; opening fails on a terminal that hung up.
char ttyPath[256];
volatile sig_atomic_t quickFd = -1;

int QuickOut() {
  if (quickFd < 0 && ttyPath[0] != '\0') quickFd = open(ttyPath, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return quickFd;
}

// Where output goes: the non-blocking descriptor; standard output itself
// (whose writes block) only where the terminal has no name to open.
int OutputFd() {
  const int fd = QuickOut();
  return fd >= 0 ? fd : outFd;
}

// The terminal stopped taking output while the program leaves: the bytes
// it holds unread (stale frames) are thrown away, so that what gives the
// terminal back still fits, and the terminal gets no second chance.
void Stall() {
  stalled = 1;
  tcflush(outFd, TCOFLUSH);
}

// Async-signal-safe: write(2) in a loop; nothing once the terminal is gone.
void WriteRaw(const char* data, size_t size) {
  const char* const start = data;
  const size_t total = size;
  const int fd = OutputFd();
  int64_t stuckSince = -1;
  while (size > 0 && terminalLost == 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        const TerminalRoom room = AwaitTerminalRoom(fd, stuckSince);
        if (room == TerminalRoom::Gone) return;
        // Thrown away with the rest: sent again whole.
        if (room == TerminalRoom::Flushed) {
          data = start;
          size = total;
        }
        continue;
      }
      if (errno == EIO || errno == ENXIO || errno == EPIPE) MarkLost();
      return;  // the terminal is gone or refuses; nothing else to try
    }
    data += n;
    size -= static_cast<size_t>(n);
    stuckSince = -1;
  }
}

void WriteString(const std::string& s) { WriteRaw(s.data(), s.size()); }

const std::string& LeaveString() { return styleChanged != 0 ? leaveWithStyle : leavePlain; }
const std::string& EnterString() { return mouseOn != 0 ? enterWithMouse : enterPlain; }
const std::string& LeaveConsoleString() { return styleChanged != 0 ? leaveConsoleWithStyle : leaveConsolePlain; }

// Back to the modes as found. TCSAFLUSH waits for output to drain, which a
// terminal that has gone or stopped reading may never do.
void RestoreModes() {
  if (terminalLost == 0 && leaving == 0) {
    tcsetattr(inFd, TCSAFLUSH, &savedModes);
    return;
  }
  tcflush(inFd, TCIFLUSH);
  tcsetattr(inFd, TCSANOW, &savedModes);
}

// Async-signal-safe: the picture or the console left and the modes as
// found.
void LeaveTerminal() {
  if (mode == kFullScreen) WriteString(LeaveString());
  if (mode == kConsole) WriteString(LeaveConsoleString());
  if (mode != kOff) RestoreModes();
}

void RestoreFromHandler() { LeaveTerminal(); }

void OnQuitSignal(int sig) {
  const int saved = errno;
  NoteLeaving();
  if (sig == SIGHUP) IgnoreBrokenPipe();
  quitSignal.store(sig);
  Wake();
  errno = saved;
}

void OnRedrawSignal(int sig) {
  const int saved = errno;
  if (sig == SIGCONT) resumedFlag.store(1);
  redrawWanted.store(1);
  Wake();
  errno = saved;
}

void OnCrashSignal(int sig) {
  leaving = 1;
  // The handler was reset on entry (SA_RESETHAND), so raising again takes
  // the signal's default action once the terminal is back.
  RestoreFromHandler();
  ReleaseHeldStderrAtCrash();
  raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer ends the process without a signal, after writing its report.
void OnSanitizerDeath() {
  leaving = 1;
  RestoreFromHandler();
  ReleaseHeldStderrAtCrash();
}
#endif

void InstallStopHandler();

// Whether the input ends inside an escape sequence (an answer cut short).
bool EndsOpen(const char* data, size_t size) {
  size_t esc = size;
  for (size_t i = size; i > 0; --i) {
    if (data[i - 1] == 0x1B) {
      esc = i - 1;
      break;
    }
  }
  if (esc == size) return false;
  if (esc + 1 == size) return true;
  if (data[esc + 1] != '[') return false;
  for (size_t i = esc + 2; i < size; ++i) {
    if (data[i] >= 0x40 && data[i] <= 0x7E) return false;
  }
  return true;
}

// Async-signal-safe: what input comes soon, before leaving flushes it.
// An answer cut short is waited for until the whole stop wait has passed.
void ReadInputBeforeStop() {
  if (answersOwed == 0 || mode != kFullScreen) return;
  const int64_t until = NowMs() + kStopWaitMs;
  size_t size = static_cast<size_t>(stopInputSize);
  for (int64_t left = kStopWaitMs; left > 0 && size < sizeof stopInput; left = until - NowMs()) {
    pollfd in{inFd, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0 || (in.revents & POLLIN) == 0) break;
    const ssize_t n = read(inFd, stopInput + size, sizeof stopInput - size);
    if (n <= 0) break;
    size += static_cast<size_t>(n);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    stopInputAtNs = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    stopInputSize = static_cast<sig_atomic_t>(size);
    if (EndsOpen(stopInput, size)) continue;
    // Its answers are in once the line has been quiet for a moment.
    if (!(poll(&in, 1, 20) > 0 && (in.revents & POLLIN) != 0)) break;
  }
}

void OnStopSignal(int) {
  const int saved = errno;
  const int was = mode;
  ReadInputBeforeStop();
  RestoreFromHandler();
  // Stop for real, as the default action would.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Resumed.
  InstallStopHandler();
  if (was == kFullScreen) {
    tcsetattr(inFd, TCSADRAIN, &cbreakModes);
    WriteString(EnterString());
  } else if (was == kConsole) {
    // The shell may have left the terminal in modes of its own.
    tcsetattr(inFd, TCSADRAIN, &consoleModes);
    const sig_atomic_t size = consoleSgrSize;
    WriteRaw(consoleSgr, static_cast<size_t>(size));
  }
  resumedFlag.store(1);
  redrawWanted.store(1);
  Wake();
  errno = saved;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void InstallStopHandler() { Install(SIGTSTP, OnStopSignal, 0); }

void InstallHandlers() {
  // No SA_RESTART: a wait in poll(2) or read(2) returns, so the program
  // reaches a point where it can act on the signal.
  for (int sig : kQuitSignals) Install(sig, OnQuitSignal, 0);
  Install(SIGWINCH, OnRedrawSignal, 0);
  Install(SIGCONT, OnRedrawSignal, 0);
  InstallStopHandler();
  for (int sig : kCrashSignals) Install(sig, OnCrashSignal, SA_RESETHAND | SA_NODEFER);
}

bool SameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return isatty(a) != 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

void MakeWakePipe() {
  if (pipe(wakePipe) != 0) return;
  for (int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void BeginTerminalSession(const SessionSetup& setup) {
  if (begun) return;
  inFd = setup.inFd;
  outFd = setup.outFd;
  tcgetattr(inFd, &savedModes);
  // cbreak: keys arrive at once and unechoed; ISIG stays, so Ctrl-C and
  // Ctrl-Z keep their meaning.
  cbreakModes = savedModes;
  cbreakModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Flow control off: Ctrl-S is a key, not a freeze of the picture.
  cbreakModes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  cbreakModes.c_cc[VMIN] = 1;
  cbreakModes.c_cc[VTIME] = 0;
  consoleModes = savedModes;
  consoleModes.c_lflag |= ICANON | ECHO | ISIG;

  const std::string smcup = setup.enterScreen.empty() ? "\x1b[?1049h" : setup.enterScreen;
  const std::string rmcup = setup.leaveScreen.empty() ? "\x1b[?1049l" : setup.leaveScreen;
  // Alt keys: xterm-like terminals are asked to send Meta as Esc (1036),
  // their own setting saved first and put back on the way out; the others
  // ignore both.
  enterPlain = smcup + "\x1b[?1036s\x1b[?1036h\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + setup.lineDrawingOn;
  enterWithMouse = enterPlain + "\x1b[?1000h\x1b[?1006h";
  // First out of the line-drawing set, which a frame cut short may have left on.
  leavePlain = setup.lineDrawingOff + setup.marginsOff + "\x1b[?1006l\x1b[?1000l\x1b[?1036r\x1b[0m\x1b[?25h" + rmcup;
  leaveWithStyle = "\x1b[0 q" + leavePlain;
  leaveConsolePlain = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h";
  leaveConsoleWithStyle = "\x1b[0 q" + leaveConsolePlain;

  if (ttyname_r(outFd, ttyPath, sizeof ttyPath) != 0) ttyPath[0] = '\0';
  QuickOut();
  MakeWakePipe();
  begun = true;
  stderrOnTerminal = SameTerminal(STDERR_FILENO, outFd);
  if (isatty(STDERR_FILENO) != 0) HoldStderr();
  InstallHandlers();
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  EnterFullScreenMode();
}

void EndTerminalSession() {
  if (!begun) return;
  LeaveTerminal();
  mode = kOff;
}

bool TerminalSessionActive() { return begun && mode != kOff; }

void EnterConsoleMode() {
  if (!begun) return;
  consoleSgrSize = 0;
  if (mode == kFullScreen) WriteString(LeaveString());
  tcsetattr(inFd, TCSADRAIN, &consoleModes);
  mode = kConsole;
}

void SetConsoleColours(std::string_view sgr) {
  if (!begun) return;
  consoleSgrSize = 0;
  const size_t size = std::min(sgr.size(), sizeof consoleSgr);
  std::memcpy(consoleSgr, sgr.data(), size);
  consoleSgrSize = static_cast<sig_atomic_t>(size);
  WriteRaw(sgr.data(), sgr.size());
}

void EnterFullScreenMode() {
  if (!begun) return;
  if (mode == kConsole) WriteString(LeaveConsoleString());
  consoleSgrSize = 0;
  tcsetattr(inFd, TCSADRAIN, &cbreakModes);
  mode = kFullScreen;
  WriteString(EnterString());
}

void EnableMouseReporting() {
  if (mouseOn != 0) return;
  mouseOn = 1;
  if (mode == kFullScreen) WriteRaw("\x1b[?1000h\x1b[?1006h", 16);
}

void NoteCursorStyleChanged() { styleChanged = 1; }

void WriteToTerminal(std::string_view bytes) { WriteRaw(bytes.data(), bytes.size()); }

void WriteToTerminalBytes(const char* data, size_t size) { WriteRaw(data, size); }

bool StderrIsTerminal() { return stderrOnTerminal; }

int SignalWakeFd() { return wakePipe[0]; }

void NoteTerminalLost() { MarkLost(); }

int64_t LeavingMsLeft() {
  const int64_t since = leavingSinceMs.load();
  if (since < 0) return -1;
  return std::max<int64_t>(0, since + kLeaveWithinMs - kGiveBackMs - NowMs());
}

bool TerminalLost() { return terminalLost != 0; }

bool TerminalStalled() { return stalled != 0 || terminalLost != 0; }

TerminalRoom AwaitTerminalRoom(int fd, int64_t& stuckSinceMs) {
  if (terminalLost != 0) return TerminalRoom::Gone;
  int64_t waitMs = kRecheckMs;
  if (leaving == 0) {
    stuckSinceMs = -1;  // the second counts from the way out
  } else if (stalled != 0) {
    MarkLost();
    return TerminalRoom::Gone;
  } else {
    const int64_t now = NowMs();
    if (stuckSinceMs < 0) stuckSinceMs = now;
    const int64_t left = kHungWriteMs - (now - stuckSinceMs);
    if (left <= 0) {
      Stall();
      stuckSinceMs = -1;
      return TerminalRoom::Flushed;
    }
    waitMs = std::min(left, kRecheckMs);
  }
  pollfd out{fd, POLLOUT, 0};
  poll(&out, 1, static_cast<int>(waitMs));
  return TerminalRoom::Again;
}

PendingSignals TakePendingSignals() {
  char buf[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {}
  // After emptying the pipe: a signal that comes later leaves a byte there
  // and its flag for the next call.
  PendingSignals p;
  p.quit = quitSignal.exchange(0);
  p.redraw = redrawWanted.exchange(0) != 0;
  p.resumed = resumedFlag.exchange(0) != 0;
  return p;
}

bool InputReadAtStopWaiting() { return stopInputSize != 0; }

void NoteAnswersOwed(bool owed) { answersOwed = owed ? 1 : 0; }

InputReadAtStop TakeInputReadAtStop() {
  sigset_t stop;
  sigset_t old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop, &old);
  InputReadAtStop got{std::string(stopInput, static_cast<size_t>(stopInputSize)), stopInputAtNs};
  stopInputSize = 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return got;
}

}  // namespace dd
