#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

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
std::string enterPlain;       // the full-screen picture without mouse reporting
std::string enterWithMouse;
std::string leavePlain;       // back to the terminal as found
std::string leaveWithStyle;   // the same, also asking for the terminal's own cursor
int wakePipe[2] = {-1, -1};

volatile sig_atomic_t mode = kOff;
volatile sig_atomic_t mouseOn = 0;
volatile sig_atomic_t styleChanged = 0;
volatile sig_atomic_t quitSignal = 0;
volatile sig_atomic_t redrawWanted = 0;
bool begun = false;

constexpr std::array<int, 4> kQuitSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe: write(2) in a loop.
void WriteRaw(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(outFd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone or refuses; nothing else to try
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteString(const std::string& s) { WriteRaw(s.data(), s.size()); }

const std::string& LeaveString() { return styleChanged != 0 ? leaveWithStyle : leavePlain; }
const std::string& EnterString() { return mouseOn != 0 ? enterWithMouse : enterPlain; }

void Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
}

// Async-signal-safe restore of the modes as found.
void RestoreFromHandler() {
  if (mode == kFullScreen) WriteString(LeaveString());
  if (mode != kOff) tcsetattr(inFd, TCSAFLUSH, &savedModes);
}

void OnQuitSignal(int sig) {
  const int saved = errno;
  quitSignal = sig;
  Wake();
  errno = saved;
}

void OnRedrawSignal(int) {
  const int saved = errno;
  redrawWanted = 1;
  Wake();
  errno = saved;
}

void OnCrashSignal(int sig) {
  // The handler was reset on entry (SA_RESETHAND), so raising again takes
  // the signal's default action once the terminal is back.
  RestoreFromHandler();
  ReleaseHeldStderr();
  raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer ends the process without a signal, after writing its report.
void OnSanitizerDeath() {
  RestoreFromHandler();
  ReleaseHeldStderr();
}
#endif

void InstallStopHandler();

void OnStopSignal(int) {
  const int saved = errno;
  const bool full = mode == kFullScreen;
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
  if (full) {
    tcsetattr(inFd, TCSADRAIN, &cbreakModes);
    WriteString(EnterString());
  }
  redrawWanted = 1;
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
  cbreakModes.c_cc[VMIN] = 1;
  cbreakModes.c_cc[VTIME] = 0;
  consoleModes = savedModes;
  consoleModes.c_lflag |= ICANON | ECHO | ISIG;

  const std::string smcup = setup.enterScreen.empty() ? "\x1b[?1049h" : setup.enterScreen;
  const std::string rmcup = setup.leaveScreen.empty() ? "\x1b[?1049l" : setup.leaveScreen;
  enterPlain = smcup + "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  enterWithMouse = enterPlain + "\x1b[?1000h\x1b[?1006h";
  leavePlain = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h" + rmcup;
  leaveWithStyle = "\x1b[0 q" + leavePlain;

  MakeWakePipe();
  begun = true;
  if (isatty(STDERR_FILENO) != 0) HoldStderr();
  InstallHandlers();
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  EnterFullScreenMode();
}

void EndTerminalSession() {
  if (!begun) return;
  if (mode == kFullScreen) WriteString(LeaveString());
  if (mode != kOff) tcsetattr(inFd, TCSAFLUSH, &savedModes);
  mode = kOff;
}

bool TerminalSessionActive() { return begun && mode != kOff; }

void EnterConsoleMode() {
  if (!begun) return;
  if (mode == kFullScreen) WriteString(LeaveString());
  tcsetattr(inFd, TCSADRAIN, &consoleModes);
  mode = kConsole;
}

void EnterFullScreenMode() {
  if (!begun) return;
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

int SignalWakeFd() { return wakePipe[0]; }

PendingSignals TakePendingSignals() {
  char buf[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {
  }
  PendingSignals p;
  p.quit = quitSignal;
  quitSignal = 0;
  p.redraw = redrawWanted != 0;
  redrawWanted = 0;
  return p;
}

}  // namespace dd
