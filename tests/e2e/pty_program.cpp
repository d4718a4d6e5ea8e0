#include "e2e/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace dd::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at 0 because poll takes a negative timeout as wait forever.
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

PtyProgram::~PtyProgram() {
  // ended_ means WaitExit has already reaped the child, so its process id may belong to another
  // process by now.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyProgram::Start(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                       const std::vector<std::pair<std::string, std::string>>& env) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return false;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave, &found_);
  std::vector<std::string> argStrings = {binary};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (login_tty(slave) != 0 || chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    // The texts the tests read are the UTF-8 ones, whatever runs the tests.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE"}) unsetenv(name);
    setenv("LANG", "C.UTF-8", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (jobControl_) RunAsJobOfAShell(argv.data());
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  return true;
}

namespace {

volatile sig_atomic_t fgWanted = 0;
void OnFg(int) { fgWanted = 1; }

// Puts the terminal in the hands of process group pgid.
void GiveTerminal(pid_t pgid) {
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, pgid);
}

}  // namespace

// In the child, on the terminal: the program as a job of a shell, in a
// process group of its own in the foreground. When it stops, this "shell"
// takes the terminal, as a shell would, and on SIGUSR1 gives it back and
// lets the program go on (fg). It ends with the program's status.
void PtyProgram::RunAsJobOfAShell(char** argv) {
  struct sigaction sa {};
  sa.sa_handler = OnFg;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const pid_t game = fork();
  if (game < 0) _exit(126);
  if (game == 0) {
    setpgid(0, 0);
    GiveTerminal(getpid());
    signal(SIGTTOU, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    signal(SIGUSR1, SIG_DFL);
    execv(argv[0], argv);
    _exit(127);
  }
  setpgid(game, game);
  GiveTerminal(game);
  sigset_t waiting;
  sigemptyset(&waiting);
  for (;;) {
    int status = 0;
    if (waitpid(game, &status, WUNTRACED) != game) continue;
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
      _exit(128 + WTERMSIG(status));
    }
    if (!WIFSTOPPED(status)) continue;
    GiveTerminal(getpgrp());
    while (fgWanted == 0) sigsuspend(&waiting);
    fgWanted = 0;
    GiveTerminal(game);
    kill(-game, SIGCONT);
  }
}

pid_t PtyProgram::JobPid() const {
  if (!jobControl_) return pid_;
  // The one child of the stand-in shell.
  const std::string path = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  int child = -1;
  if (std::fscanf(f, "%d", &child) != 1) child = -1;
  std::fclose(f);
  return child;
}

bool PtyProgram::JobStopped() const {
  const pid_t job = JobPid();
  if (job <= 0) return false;
  const std::string path = "/proc/" + std::to_string(job) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close != nullptr && close[1] == ' ' && close[2] == 'T';
}

void PtyProgram::Fg() const { kill(pid_, SIGUSR1); }

bool PtyProgram::ReadSome(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buf[8192];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<size_t>(n));
  if (answering_) Answer(answeredTo_);
  return true;
}

namespace {
// The game's question after its frames: the terminal's primary device
// attributes. The longest question looked for is the cursor's position.
constexpr std::string_view kQuestion = "\x1b[c";
constexpr std::string_view kCursorQuestion = "\x1b[6n";
}  // namespace

void PtyProgram::Answer(size_t from) {
  struct Asked {
    size_t at;
    std::string_view answer;
  };
  std::vector<Asked> asked;
  for (size_t at = output_.find(kQuestion, from); at != std::string::npos; at = output_.find(kQuestion, at + 1)) {
    asked.push_back({at, "[?62;22c"});
  }
  for (size_t at = output_.find(kCursorQuestion, from); at != std::string::npos;
       at = output_.find(kCursorQuestion, at + 1)) {
    asked.push_back({at, "[1;2R"});  // the form of Shift-F3
  }
  std::sort(asked.begin(), asked.end(), [](const Asked& a, const Asked& b) { return a.at < b.at; });
  for (const Asked& a : asked) {
    if (firstCursorColumn_ > 0 && a.answer.back() == 'R') {
      usleep(static_cast<useconds_t>(firstCursorLateMs_) * 1000);
      Type("\x1b[1;" + std::to_string(firstCursorColumn_) + "R");
      firstCursorColumn_ = 0;
      continue;
    }
    Type(typedBeforeAnswer_);
    typedBeforeAnswer_.clear();
    // Cut where a careless reader would take the Esc for the Esc key.
    Type("\x1b");
    usleep(30000);
    Type(std::string(a.answer) + typedAfterAnswer_);
    typedAfterAnswer_.clear();
  }
  // A question cut short at the end is looked at again with what follows;
  // one answered is not.
  const size_t keep = kCursorQuestion.size() - 1;
  answeredTo_ = output_.size() >= keep ? output_.size() - keep : 0;
  if (!asked.empty()) {
    const Asked& last = asked.back();
    answeredTo_ = std::max(answeredTo_, last.at + (last.answer.back() == 'c' ? kQuestion : kCursorQuestion).size());
  }
}

int PtyProgram::QuestionsSeen() const {
  int n = 0;
  for (size_t at = output_.find(kQuestion); at != std::string::npos; at = output_.find(kQuestion, at + 1)) ++n;
  return n;
}

void PtyProgram::Type(const std::string& bytes) const {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

bool PtyProgram::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Searches from the start of the output, so text read earlier succeeds at once.
  while (output_.find(text) == std::string::npos) {
    if (MsLeft(deadline) == 0) return false;
    ReadSome(std::min(MsLeft(deadline), 100));
  }
  return true;
}

void PtyProgram::ReadFor(std::chrono::milliseconds span) {
  const Clock::time_point deadline = Clock::now() + span;
  while (MsLeft(deadline) > 0) ReadSome(MsLeft(deadline));
}

void PtyProgram::Resize(int rows, int cols) const {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyProgram::StallOutput(std::chrono::milliseconds timeout) {
  // A second way in to the terminal, to ask whether it takes more.
  const int probe = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  const Clock::time_point deadline = Clock::now() + timeout;
  bool full = false;
  for (int i = 0; !full && MsLeft(deadline) > 0; ++i) {
    // Each new size is a whole new picture, margins included.
    Resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
    for (int look = 0; look < 20 && !full; ++look) {
      pollfd fd{probe, POLLOUT, 0};
      // Poll returns at once while there is room; 0 means 10 ms passed without any, which ends
      // both loops.
      full = poll(&fd, 1, 10) == 0;
    }
  }
  close(probe);
  return full;
}

void PtyProgram::Signal(int sig) const { kill(pid_, sig); }

std::optional<int> PtyProgram::WaitExit(std::chrono::milliseconds timeout, bool keepReading) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      while (keepReading && ReadSome(0)) {}
      return status;
    }
    if (MsLeft(deadline) == 0) return std::nullopt;
    if (!keepReading || !ReadSome(std::min(MsLeft(deadline), 5)))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

termios PtyProgram::ModesNow() const {
  termios now{};
  tcgetattr(master_, &now);
  return now;
}

}  // namespace dd::e2e
