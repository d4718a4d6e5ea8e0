// The real dicedare binary on a pseudo-terminal the test owns. Unlike a tmux
// pane, here the test decides when the terminal reads what the program
// writes, so it can stop reading altogether, as a stalled connection does.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dd::e2e {

class PtyProgram {
 public:
  PtyProgram() = default;
  // Kills the program if it still runs.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Runs binary with args in dir on a fresh 80x25 terminal (TERM
  // xterm-256color) as its controlling terminal, with env added to the
  // environment. False when the terminal or the process cannot be made.
  bool Start(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::pair<std::string, std::string>>& env = {});

  // Reads what the program writes until text has been seen in it (as sent,
  // escape sequences and all) or the timeout passes.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
  // Reads what comes for a while, so that the program's writes go on.
  void ReadFor(std::chrono::milliseconds span);
  // Everything read so far.
  const std::string& Output() const { return output_; }

  // Stops reading and makes the program redraw (by resizing the terminal)
  // until the terminal takes nothing more. False when it never filled.
  bool StallOutput(std::chrono::milliseconds timeout);

  // Bytes typed on the terminal's keyboard.
  void Type(const std::string& bytes) const;
  // From now on the terminal answers "where is the cursor?" (CSI 6 n) when
  // it reads the question, as terminals do; each answer goes out in two
  // writes a moment apart, and after the answer, if any, the keys in
  // typedAfterAnswer go with its second half, once.
  void AnswerQuestions() { answering_ = true; }
  void TypeWithNextAnswer(const std::string& keys) { typedAfterAnswer_ = keys; }
  // The same, just before the next answer.
  void TypeBeforeNextAnswer(const std::string& keys) { typedBeforeAnswer_ = keys; }
  // Answers as above, but the first "where is the cursor?" at once and
  // whole with this column, as a terminal that drew the start's probe
  // glyph so wide (column 2: one cell, 3: two).
  // lateMs: the answer comes only so long after the question was read.
  void AnswerQuestionsWithCursorAt(int column, int lateMs = 0) {
    answering_ = true;
    firstCursorColumn_ = column;
    firstCursorLateMs_ = lateMs;
  }
  bool AnswerPending() const { return !typedAfterAnswer_.empty() || !typedBeforeAnswer_.empty(); }

  // Before Start: the program runs as a job of a stand-in shell, in a
  // process group of its own, so that Ctrl-Z stops it for real.
  void UnderJobControl() { jobControl_ = true; }
  // The program's own process (under job control, the shell's child).
  pid_t JobPid() const;
  bool JobStopped() const;
  // The shell's fg: the terminal back to the stopped program, and on.
  void Fg() const;
  int QuestionsSeen() const;

  void Signal(int sig) const;
  // Waits for the program to end, reading its output unless stalled;
  // the wait status, or nothing when it still runs at the timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout, bool keepReading);

  // The terminal's modes as the program found them, and as they are now.
  const termios& ModesFound() const { return found_; }
  termios ModesNow() const;
  pid_t pid() const { return pid_; }

 private:
  bool ReadSome(int timeoutMs);
  void Resize(int rows, int cols) const;

  void Answer(size_t from);
  [[noreturn]] void RunAsJobOfAShell(char** argv);

  int master_ = -1;
  pid_t pid_ = -1;
  bool answering_ = false;
  size_t answeredTo_ = 0;  // output up to here has been looked at for questions
  std::string typedAfterAnswer_;
  int firstCursorColumn_ = 0;
  int firstCursorLateMs_ = 0;
  std::string typedBeforeAnswer_;
  bool jobControl_ = false;
  bool ended_ = false;
  termios found_{};
  std::string output_;
};

// The same modes: input, output, control and local flags and the control
// characters.
bool SameModes(const termios& a, const termios& b);

}  // namespace dd::e2e
