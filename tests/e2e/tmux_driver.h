// Drives the real program in a terminal: a private tmux server (its own
// socket, no configuration file) with one detached session, so tests can
// type keys, send raw bytes, resize the window and read back the screen,
// without ever touching a tmux server the user runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dd::e2e {

using namespace std::chrono_literals;

// How long a wait for the screen may take before the test gives up.
constexpr std::chrono::milliseconds kPatience = 10s;

struct RunResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv (searched in PATH), stdin from /dev/null, and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv);

// Quotes text for sh.
std::string ShellQuote(std::string_view text);

// A fresh directory under the test temporary directory; removed by the
// caller with RemoveTree.
std::string MakeTempDir(const std::string& stem);
void RemoveTree(const std::string& path);
// The whole file, or "" when it cannot be read.
std::string ReadText(const std::string& path);

// Processes whose parent is pid and whose command name is name.
std::vector<int> ChildrenNamed(int pid, const std::string& name);

struct TmuxOptions {
  int cols = 80;
  int rows = 25;
  std::string terminal = "tmux-256color";
  // The program's locale (LANG, with LC_ALL and LC_CTYPE unset): the texts
  // the tests wait for are the UTF-8 ones, whatever locale runs the tests.
  // Empty: no locale variable at all, as on a fresh system.
  std::string locale = "C.UTF-8";
};

// The shell words that give a child the locale of options (see above).
std::string LocaleCommand(const TmuxOptions& options);

class TmuxSession {
 public:
  // Starts the server and a detached session running shellCommand in sh.
  explicit TmuxSession(const std::string& shellCommand, TmuxOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  const std::string& StartError() const { return startError_; }

  // Any tmux command against this server.
  RunResult Tmux(std::vector<std::string> args) const;

  // Keys by tmux name ("Up", "F1", "M-c", "Escape", "a").
  void SendKeys(const std::vector<std::string>& keys) const;
  // Text typed literally.
  void SendText(const std::string& text) const;
  // Raw bytes as the terminal would send them (mouse reports, sequences).
  void SendBytes(std::string_view bytes) const;

  // The visible pane, one line per row, as UTF-8 text.
  std::string Capture() const;
  std::vector<std::string> CaptureLines() const;
  // The same with the escape sequences for colours and attributes.
  std::string CaptureWithEscapes() const;
  // A tmux format about the pane, e.g. "#{alternate_on}".
  std::string Query(const std::string& format) const;

  // Polls the screen until pred holds for a capture; the last capture is
  // kept for messages.
  bool WaitFor(const std::function<bool(const std::string&)>& pred,
               std::chrono::milliseconds timeout = kPatience) const;
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = kPatience) const;
  bool WaitForQuery(const std::string& format, const std::string& value,
                    std::chrono::milliseconds timeout = kPatience) const;
  const std::string& LastCapture() const { return lastCapture_; }

  void Resize(int cols, int rows) const;
  // Appends everything the program writes to the pane from now on to path:
  // screens that flicker past too fast to capture still leave their text.
  void RecordOutputTo(const std::string& path) const;
  int PanePid() const;

 private:
  std::string socket_;
  std::string target_ = "e2e";
  bool started_ = false;
  std::string startError_;
  mutable std::string lastCapture_;
};

}  // namespace dd::e2e
