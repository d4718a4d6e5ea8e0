// Figures of the real program on a pseudo-terminal for input nobody asked
// for and texts from outside:
//  1. the mouse off ('m'), yet a stream of mouse reports at every prompt (a
//     terminal another program left in mouse mode): CPU at the idle prompt
//     afterwards, over 10 s (goal: 0.00 % of one core);
//  2. a working directory, a DICEDARE_SCORES path and score file names
//     full of C0 and C1 controls (raw and UTF-8), shown on the Top Ten, in
//     the imitation prompt and in the "not saved" message at exit: bytes of
//     controls from them in all the program wrote (goal: 0).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_ticks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleSpan = std::chrono::seconds(10);
constexpr auto kPatience = std::chrono::seconds(20);

// Hostile texts: an OSC title change ended by BEL, CSI as a raw C1 byte and
// as UTF-8, DEL, a lone continuation byte.
const std::string kHostileDir = std::string("cwd\x1b]0;PWNED-DIR\x07\x9b") + "2J\x7f\x80";
const std::string kHostileFile = std::string("R\x9b") +
                                 "2J\x1b]0;PWNED-PATH\x07\xc2\x9b"
                                 "31mX\x7f.SCR";
const std::string kHostileName = std::string("\x1b]0;PW\x07\x9b\x85\x7f");

struct Run {
  pid_t pid = -1;
  int master = -1;
  std::string out;  // everything the program wrote
};

// Reads until mark has been seen since `from`, or the deadline.
bool Await(Run& r, const std::string& mark, size_t from, Clock::duration patience = kPatience) {
  const Clock::time_point deadline = Clock::now() + patience;
  char buf[8192];
  for (;;) {
    if (!mark.empty() && r.out.find(mark, from) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return mark.empty();
    pollfd fd{r.master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(r.master, buf, sizeof buf);
    if (n <= 0) return mark.empty();
    r.out.append(buf, static_cast<size_t>(n));
  }
}

void Send(Run& r, const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = write(r.master, bytes.data(), bytes.size());
}

// A burst of mouse reports, SGR and X10, presses, releases and motion.
std::string MouseStorm(int reports) {
  std::string s;
  for (int i = 0; i < reports; ++i) {
    const int col = 1 + i % 80, row = 1 + i % 25;
    s += "\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + (i % 2 == 0 ? "M" : "m");
    if (i % 5 == 0) s += std::string("\x1b[M") + ' ' + static_cast<char>(32 + col) + static_cast<char>(32 + row);
    if (i % 7 == 0) s += "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
  }
  return s;
}

// Sends the storm slowly enough that it arrives in many reads.
void StormAt(Run& r, int bursts) {
  for (int i = 0; i < bursts; ++i) {
    Send(r, MouseStorm(20));
    Await(r, "", 0, std::chrono::milliseconds(10));
  }
}

// CPU of the program over kIdleSpan while it waits; -1 when unreadable.
double IdlePercent(Run& r) {
  Await(r, "", 0, std::chrono::seconds(1));  // let it settle
  const long long before = CpuTicks(r.pid);
  const Clock::time_point start = Clock::now();
  Await(r, "", 0, kIdleSpan);
  const long long after = CpuTicks(r.pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (before < 0 || after < 0) return -1;
  return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

std::vector<uint8_t> HostileTable() {
  std::vector<uint8_t> bytes(240, 0);
  for (size_t i = 0; i < 10; ++i) {
    uint8_t* record = bytes.data() + i * 24;
    record[0] = static_cast<uint8_t>(200 - i);
    record[2] = 10;
    std::memcpy(record + 3, kHostileName.data(), std::min<size_t>(kHostileName.size(), 10));
    record[13] = 10;
    std::memcpy(record + 14, "\x1b[2J\x9b\x07\xc2\x9b\x7f\x01", 10);
  }
  return bytes;
}

// Bytes that only a text from outside could have put there: the program
// itself writes no BEL, DEL, OSC or C1 control.
struct Leaks {
  int bel = 0, del = 0, osc = 0, c1Raw = 0, c1Utf8 = 0, pwned = 0;
  int Total() const { return bel + del + osc + c1Raw + c1Utf8; }
};

Leaks CountLeaks(const std::string& out) {
  Leaks l;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b == 0x07) ++l.bel;
    if (b == 0x7F) ++l.del;
    if (b == 0x1B && i + 1 < out.size() && out[i + 1] == ']') ++l.osc;
    if (b == 0xC2 && i + 1 < out.size() && static_cast<uint8_t>(out[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(out[i + 1]) <= 0x9F) {
      ++l.c1Utf8;
      ++i;
      continue;
    }
    if (b >= 0xC0) {  // skip a UTF-8 character's continuation bytes
      while (i + 1 < out.size() && (static_cast<uint8_t>(out[i + 1]) & 0xC0) == 0x80) ++i;
      continue;
    }
    if (b >= 0x80 && b <= 0x9F) ++l.c1Raw;
  }
  for (size_t at = out.find("PWNED"); at != std::string::npos; at = out.find("PWNED", at + 1)) ++l.pwned;
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : DICEDARE_BINARY;
  char rootTemplate[] = "/tmp/dicedare-stray-XXXXXX";
  if (mkdtemp(rootTemplate) == nullptr) return 1;
  const std::string root = rootTemplate;
  const std::string work = root + "/" + kHostileDir;
  const std::string scoresDir = work + "/ro";
  const std::string scores = scoresDir + "/" + kHostileFile;
  mkdir(work.c_str(), 0755);
  mkdir(scoresDir.c_str(), 0755);
  {
    const std::vector<uint8_t> table = HostileTable();
    std::ofstream(scores, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), 240);
  }
  chmod(scoresDir.c_str(), 0555);  // saving fails: the message names the path

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  Run r;
  r.pid = forkpty(&r.master, nullptr, nullptr, &size);
  if (r.pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (r.pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("DICEDARE_SCORES", scores.c_str(), 1);
    unsetenv("NO_COLOR");
    execl(binary.c_str(), binary.c_str(), "sm", static_cast<char*>(nullptr));  // no sound, no mouse
    _exit(127);
  }

  int failures = 0;
  const auto step = [&](const char* what, const std::string& mark, size_t from) {
    if (Await(r, mark, from)) return true;
    std::printf("%s: \"%s\" did not appear\n", what, mark.c_str());
    ++failures;
    return false;
  };
  // Reports at every prompt on the way: the titles, the names, the Top Ten,
  // the question to clear it, the imitation prompt, the question to leave.
  for (int screen = 0; screen < 2; ++screen) {
    const size_t from = r.out.size();
    if (!step("title screens", "AnyKey", from)) break;
    StormAt(r, 5);
    Send(r, "\r");
  }
  size_t from = r.out.size();
  step("names", "Player Names", 0);
  StormAt(r, 20);
  const double afterStorm = IdlePercent(r);
  Send(r, "Ann\r");
  Await(r, "", 0, std::chrono::milliseconds(300));
  from = r.out.size();
  Send(r, "\r");
  step("PC question", "Play against the PC?", from);
  StormAt(r, 5);
  from = r.out.size();
  Send(r, "y");
  step("a prompt with the command bar", "opTen", from);
  StormAt(r, 5);
  from = r.out.size();
  Send(r, "T");
  step("Top Ten", "Top Ten Scores", from);
  StormAt(r, 5);
  from = r.out.size();
  Send(r,
       "\x1b"
       "c");  // Alt-C
  step("clear question", "Clear TopTenScores?", from);
  StormAt(r, 5);
  Send(r, "y");
  Await(r, "", 0, std::chrono::milliseconds(300));
  Send(r, "\r");
  Await(r, "", 0, std::chrono::milliseconds(300));
  from = r.out.size();
  Send(r, "B");
  step("imitation prompt", ">", from);
  StormAt(r, 5);
  from = r.out.size();
  Send(r, "dir\r");
  step("imitation prompt", "Bad command", from);
  Send(r, "JX\r");
  Await(r, "", 0, std::chrono::milliseconds(500));
  from = r.out.size();
  Send(r, "\x1b");
  step("exit question", "Exit Dicedare?", from);
  StormAt(r, 20);
  const double atExitQuestion = IdlePercent(r);
  from = r.out.size();
  Send(r, "y");
  step("the reason the scores were not saved", "not saved to", from);

  int status = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(r.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(r.pid, SIGKILL);
      waitpid(r.pid, &status, 0);
      std::printf("the program did not end\n");
      ++failures;
      break;
    }
    Await(r, "", 0, std::chrono::milliseconds(50));
  }
  Await(r, "", 0, std::chrono::milliseconds(200));

  const auto report = [](const char* where, double percent) {
    std::printf("idle CPU %s: %.2f %% of one core over %lld s (goal: 0.00 %%)%s\n", where, percent,
                static_cast<long long>(kIdleSpan.count()),
                percent >= 0 && percent < 0.005 ? "" : "  <-- over the goal");
    return percent >= 0 && percent < 0.005 ? 0 : 1;
  };
  failures += report("at the names prompt after mouse reports with the mouse off", afterStorm);
  failures += report("at the exit question after mouse reports with the mouse off", atExitQuestion);
  const Leaks leaks = CountLeaks(r.out);
  std::printf(
      "controls from the directory, the path and the file in %zu bytes of output: %d "
      "(BEL %d, DEL %d, OSC %d, raw C1 %d, UTF-8 C1 %d; goal: 0)%s\n",
      r.out.size(), leaks.Total(), leaks.bel, leaks.del, leaks.osc, leaks.c1Raw, leaks.c1Utf8,
      leaks.Total() == 0 ? "" : "  <-- over the goal");
  std::printf("the hostile texts were shown (filtered) %d times\n", leaks.pwned);
  if (leaks.Total() != 0 || leaks.pwned == 0) ++failures;

  chmod(scoresDir.c_str(), 0755);
  const std::string cleanup = "rm -rf '" + root + "'";
  [[maybe_unused]] const int rc = std::system(cleanup.c_str());
  return failures == 0 ? 0 : 1;
}
