#include "e2e/tmux_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace dd::e2e {

namespace {

std::string HexOf(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // Goes through uint8_t because char may be signed, and a byte such as 0xe2 would then shift to
    // a negative index. 0x1b gives "1b".
    const auto b = static_cast<uint8_t>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads both pipes until the child has ended. Not until their end: a tmux
// client starts the server, which keeps copies of them for its whole life.
int DrainUntilExit(pid_t pid, int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  char buf[4096];
  int status = 0;
  bool exited = false;
  for (;;) {
    // The 20 ms limit lets the loop notice the child's exit even when no output arrives. Once it
    // has exited, poll only asks what is already waiting.
    const int ready = poll(fds, 2, exited ? 0 : 20);
    bool readSome = false;
    for (int i = 0; ready > 0 && i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
        readSome = true;
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
      }
    }
    // The exit is noted after the reads of a pass, so at least one more pass follows. Output
    // written just before the exit is thus collected before returning.
    if (exited && !readSome) return status;
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
  }
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv) {
  RunResult result;
  int outPipe[2], errPipe[2];
  // Returning here leaves status at -1, which no exit code or signal can produce.
  if (pipe(outPipe) != 0) return result;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    // Never mistaken for a client nested in the user's tmux.
    unsetenv("TMUX");
    std::vector<char*> args;
    // execvp takes non-const pointers but leaves the strings unchanged. They point into argv,
    // which stays alive until the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; 127 is the shell's code for a command not found.
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  const int status = DrainUntilExit(pid, outPipe[0], errPipe[0], result.out, result.err);
  close(outPipe[0]);
  close(errPipe[0]);
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell convention: a child killed by SIGKILL, signal 9, reports 137.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string MakeTempDir(const std::string& stem) {
  std::string templ = ::testing::TempDir() + stem + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so templ holds the real name afterwards. The ""
  // returned on failure is ignored by RemoveTree.
  if (mkdtemp(templ.data()) == nullptr) return "";
  return templ;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link to a directory is unlinked and its target
      // keeps its contents.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(d);
  }
  // rmdir accepts only an empty directory, so it has to come after the children are gone.
  rmdir(path.c_str());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<int> ChildrenNamed(int pid, const std::string& name) {
  std::vector<int> found;
  DIR* d = opendir("/proc");
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    // Entries that are not processes, such as "self", convert to 0 and are skipped.
    const int child = std::atoi(e->d_name);
    if (child <= 0) continue;
    const std::string stat = ReadText("/proc/" + std::to_string(child) + "/stat");
    // pid (comm) state ppid ...; comm may hold blanks, so split at the last ')'.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    // A process that ended since the directory was read gives an empty text and is passed over
    // here.
    if (open == std::string::npos || close == std::string::npos) continue;
    // For "17 (a) b) S 42" the parentheses are at 3 and 8, so comm is "a) b" and the rest yields
    // state S and parent 42.
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid && comm == name) found.push_back(child);
  }
  closedir(d);
  return found;
}

std::string LocaleCommand(const TmuxOptions& options) {
  const std::string unset = "unset LC_ALL LC_CTYPE LANGUAGE";
  if (options.locale.empty()) return unset + " LANG; ";
  return unset + "; export LANG=" + ShellQuote(options.locale) + "; ";
}

TmuxSession::TmuxSession(const std::string& shellCommand, TmuxOptions options) {
  static std::atomic<int> counter{0};
  socket_ = "dicedare-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const RunResult r = Tmux({"start-server",
                            ";",
                            "set-option",
                            "-g",
                            "default-terminal",
                            options.terminal,
                            ";",
                            "set-option",
                            "-g",
                            "exit-empty",
                            "off",
                            ";",
                            "new-session",
                            "-d",
                            "-s",
                            target_,
                            "-x",
                            std::to_string(options.cols),
                            "-y",
                            std::to_string(options.rows),
                            "sh",
                            "-c",
                            shellCommand});
  started_ = r.status == 0;
  if (!started_) startError_ = "tmux failed (" + std::to_string(r.status) + "): " + r.err;
}

TmuxSession::~TmuxSession() { Tmux({"kill-server"}); }

RunResult TmuxSession::Tmux(std::vector<std::string> args) const {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", target_};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// With -l tmux does not look up key names, so "Up" arrives as two letters.
void TmuxSession::SendText(const std::string& text) const { Tmux({"send-keys", "-t", target_, "-l", text}); }

void TmuxSession::SendBytes(std::string_view bytes) const {
  std::vector<std::string> args = {"send-keys", "-t", target_, "-H"};
  // Splits the blank-separated hex into one argument per byte, as -H expects: ESC [ A becomes 1b,
  // 5b and 41.
  std::istringstream hex(HexOf(bytes));
  for (std::string h; hex >> h;) args.push_back(h);
  Tmux(args);
}

std::string TmuxSession::Capture() const { return Tmux({"capture-pane", "-p", "-t", target_}).out; }

std::vector<std::string> TmuxSession::CaptureLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Capture());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TmuxSession::CaptureWithEscapes() const { return Tmux({"capture-pane", "-p", "-e", "-t", target_}).out; }

// Strips the line end that tmux prints, so that WaitForQuery can compare for equality and PanePid
// can convert the result.
std::string TmuxSession::Query(const std::string& format) const {
  std::string out = Tmux({"display-message", "-p", "-t", target_, format}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& pred,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The capture comes before the deadline check, so even a zero timeout looks once. The stored
    // copy is what LastCapture shows after a failed wait.
    lastCapture_ = Capture();
    if (pred(lastCapture_)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
  // Rows are separated by line breaks in the capture, so text that wraps onto a second row is not
  // found.
  return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::WaitForQuery(const std::string& format, const std::string& value,
                               std::chrono::milliseconds timeout) const {
  // Same polling as WaitFor, but on a format value; lastCapture_ stays untouched.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Query(format) == value) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

void TmuxSession::RecordOutputTo(const std::string& path) const {
  // tmux hands this command to a shell, hence the quoted path.
  Tmux({"pipe-pane", "-t", target_, "cat >> " + ShellQuote(path)});
}

void TmuxSession::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

// Yields 0 when the query returns nothing.
int TmuxSession::PanePid() const { return std::atoi(Query("#{pane_pid}").c_str()); }

}  // namespace dd::e2e
