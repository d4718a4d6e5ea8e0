// Figures of the real program on a pseudo-terminal: the time from start to
// the first frame (goal: under 50 ms) and the CPU it uses while it waits for
// a key at the player names prompt (goal: under 0.5 % of one core).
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cpu_ticks.h"
#include "cursor_answers.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first frame starts with its first cell (full blocks go out as blanks).
constexpr const char* kFirstFrameMark = "\x1b[1;1H";
constexpr const char* kAnyKey = "AnyKey";
constexpr const char* kNamesPrompt = "Player Names";
constexpr auto kIdleSpan = std::chrono::seconds(10);

// Reads what the program wrote until the deadline, keeping its output
// flowing and answering its questions as a terminal does (the start's
// question about glyph widths would otherwise hold the first frame for the
// whole of its wait). Returns true as soon as mark (if any) has been seen.
bool Drain(int master, std::string& seen, Clock::time_point deadline, const char* mark) {
  static bench::CursorAnswers answers;
  char buf[8192];
  for (;;) {
    if (mark != nullptr && seen.find(mark) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    answers.Read(master, std::string_view(buf, static_cast<size_t>(n)));
    seen.append(buf, static_cast<size_t>(n));
    if (mark == nullptr && seen.size() > (1u << 20)) seen.erase(0, seen.size() - 4096);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DICEDARE_BINARY;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  std::string seen;
  const bool drawn = Drain(master, seen, start + std::chrono::seconds(10), kFirstFrameMark);
  const double firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  int failures = 0;
  if (!drawn) {
    std::printf("first frame: not seen within 10 s\n");
    ++failures;
  } else {
    std::printf("time to first frame: %.1f ms (goal: under 50 ms)%s\n", firstFrameMs,
                firstFrameMs < 50 ? "" : "  <-- over the goal");
  }

  // Past the presents and title screens to the player names prompt, which
  // waits for a key.
  for (int screen = 0; screen < 2; ++screen) {
    seen.clear();
    if (!Drain(master, seen, Clock::now() + std::chrono::seconds(10), kAnyKey)) break;
    const char enter = '\r';
    [[maybe_unused]] const ssize_t w = write(master, &enter, 1);
  }
  seen.clear();
  if (!Drain(master, seen, Clock::now() + std::chrono::seconds(10), kNamesPrompt)) {
    std::printf("the player names prompt did not appear\n");
    ++failures;
  }
  // Let it settle, then watch the program wait for a key.
  Drain(master, seen, Clock::now() + std::chrono::seconds(1), nullptr);
  const long long before = CpuTicks(pid);
  const Clock::time_point idleStart = Clock::now();
  Drain(master, seen, idleStart + kIdleSpan, nullptr);
  const long long after = CpuTicks(pid);
  const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
  if (before < 0 || after < 0) {
    std::printf("idle CPU: cannot read /proc/%d/stat\n", static_cast<int>(pid));
    ++failures;
  } else {
    const double percent =
        100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / idleSeconds;
    std::printf("idle CPU at a key wait: %.2f %% of one core over %.0f s (goal: under 0.5 %%)%s\n", percent,
                idleSeconds, percent < 0.5 ? "" : "  <-- over the goal");
  }

  // Leave with Esc and Yes, as a user would.
  const char esc = 0x1b;
  [[maybe_unused]] const ssize_t w1 = write(master, &esc, 1);
  seen.clear();
  Drain(master, seen, Clock::now() + std::chrono::seconds(5), "Exit Dicedare?");
  const char yes = 'y';
  [[maybe_unused]] const ssize_t w2 = write(master, &yes, 1);
  int status = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::printf("the program did not leave on Esc and y\n");
      ++failures;
      break;
    }
    Drain(master, seen, Clock::now() + std::chrono::milliseconds(20), nullptr);
  }
  close(master);
  return failures == 0 ? 0 : 1;
}
