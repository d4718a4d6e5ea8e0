// The real dicedare binary run from a shell in a private tmux pane: a test
// starts it in a working directory of its own, drives it with keys, reads
// the pane back by row and column, and checks that it gives the terminal
// back as it found it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace dd::e2e {

// Screens that follow a whole computer turn or a title animation may take a
// while on a loaded machine or under the sanitizers.
constexpr std::chrono::milliseconds kLongPatience = 30s;

// The prompt of the shell the program leaves behind.
inline const std::string kShellPrompt = "e2e-shell$";

// ---- The pane as text, by row and column (1-based, counted in characters,
// not bytes). Rows beyond the capture and cells beyond a trimmed line read
// as blanks.
std::vector<std::string> SplitLines(const std::string& capture);
std::string RowOf(const std::vector<std::string>& lines, int row);
// The count characters of line from column col, padded with blanks.
std::string Cells(const std::string& line, int col, int count);
// The rest of line from column col.
std::string FromColumn(const std::string& line, int col);
// The column where text first starts in line, or 0.
int ColumnOf(const std::string& line, const std::string& text);
bool Has(const std::string& screen, const std::string& text);

// The scorecard's score of round 1..5 on the pane, or -1.
int RoundScoreIn(const std::vector<std::string>& lines, int round);

// ---- Colours of one cell, read from a capture with escape codes.
struct CellStyle {
  std::string foreground = "default";  // "#RRGGBB", "index N" or "default"
  std::string background = "default";
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool lineDrawing = false;  // drawn from the terminal's line-drawing set
  std::string text;          // the cell's character, UTF-8
};
// Every cell of every row, as the escape codes set them up; the colours as
// shown, swapped where reverse is on.
std::vector<std::vector<CellStyle>> ParseStyledCapture(const std::string& escaped);
// The picture as a player sees it, one line per row: a blank shows only the
// colour behind it, so whatever foreground the terminal holds there is left
// out (the game sends blanks without changing the pen's foreground).
std::string SeenPicture(const std::string& escaped);

// One 24-byte record of the score file: the score (little-endian), then the
// name and the date, each a length byte and ten bytes.
std::string ScoreRecord(int score, const std::string& name, const std::string& date);

// ---- The texts of the game's prompts.
std::string NextPlayerPrompt(const std::string& name);
std::string RoundPrompt(int round);
// The Push/Stop prompt's bar, whatever its option letters show.
inline const std::string kTurnBarCore = "F1-Help \u2191-Push \u2193-Stop AllScores ";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the binary with args in the working directory from `sh -c`, which
  // records `stty -g` before and after it and its exit code, then becomes an
  // interactive shell. Waits until firstText is on the pane.
  void Start(const std::vector<std::string>& args, const std::string& firstText, TmuxOptions options = {});
  // The same from an interactive shell with job control (for Ctrl-Z and fg):
  // the command is typed at its prompt.
  void StartUnderJobControl(const std::vector<std::string>& args, const std::string& firstText);

  TmuxSession& Tty() { return *session_; }
  // A second game in its own terminal, in the same working directory: each
  // call switches which of the two the test drives (Start, keys, the pane,
  // ExpectBackAtTheShell). Job control is for the first game only.
  void SwitchGame();
  // Words put before the program on its command line (e.g. to run it as
  // another user); empty by default.
  void SetCommandPrefix(const std::string& prefix) { commandPrefix_ = prefix; }
  // The program's process id, or -1.
  int ProgramPid();
  // Under job control: the program is stopped (Ctrl-Z) and its terminal
  // modes are back, so keys typed now reach the shell.
  bool WaitUntilProgramStopped();

  // The program ended with code and the terminal is as it was found: the
  // same stty modes, normal screen, cursor shown, no mouse reporting, and a
  // shell that reads and echoes lines.
  void ExpectBackAtTheShell(int code);
  // Esc, Yes to "Exit Dicedare?", and the terminal is as it was found.
  void LeaveWithEscAndYes();

  // The directory the program runs in, and a file there.
  const std::string& WorkDir() const { return workDir_; }
  std::string WorkFile(const std::string& name) const { return workDir_ + "/" + name; }
  // A file beside it, where the shell's notes go ("before", "after", "code").
  std::string NoteFile(const std::string& name) const { return rootDir_ + "/" + name; }

  // Points DICEDARE_SCORES into a folder that does not exist yet, so the save
  // made when an entry is made fails; MakeScoresFolder lets a later save
  // (the one on the way out) go through. Put back when the test ends.
  std::string ScoresInMissingFolder();
  void MakeScoresFolder();

  // The pane now.
  std::vector<std::string> Lines() { return SplitLines(Tty().Capture()); }
  std::string Row(int row) { return RowOf(Lines(), row); }
  // The pane with its escape codes, trailing blanks kept.
  std::string StyledCapture();
  CellStyle StyleAt(int row, int col);
  // The last capture a wait took, for failure messages.
  std::string Pane() const { return session_ ? session_->LastCapture() : std::string(); }

  // Waits until pred holds for the pane's rows.
  bool WaitForLines(const std::function<bool(const std::vector<std::string>&)>& pred,
                    std::chrono::milliseconds timeout = kPatience);
  bool WaitForGone(const std::string& text, std::chrono::milliseconds timeout = kPatience);

  // From the presents screen to the player names box: each screen is ended
  // with Enter once it offers "AnyKey-Continue".
  void PassTitleScreens();
  // Types the names (each ended with Enter), ends the entry with an empty
  // name and answers "Play against the PC?".
  void EnterPlayers(const std::vector<std::string>& names, bool againstPc);

  // Waits for text, then presses Enter.
  void EnterAt(const std::string& text, std::chrono::milliseconds timeout = kLongPatience);

  // The round score of the scorecard on screen (round 1..5), or -1.
  int ScorecardRound(int round);
  // The Push/Stop buttons and the turn bar are up.
  bool PushStopShown(const std::vector<std::string>& lines);
  bool WaitForPushStop();
  // A prompt after the person's turn holds the bar (the turn is over).
  bool TurnOver(const std::vector<std::string>& lines);
  // At the Push/Stop prompt of round: Up up to pushes times (fewer when the
  // dice run out), then Down. Returns when the turn is over.
  void PlayTurn(int round, int pushes);
  // From the round prompt of a one-person game through the turn.
  void PlayLonePlayerRound(int round, int pushes);

 private:
  std::string MakeCommand(const std::vector<std::string>& args) const;
  bool scoresMoved_ = false;
  void ForgetRunFiles();

  std::string rootDir_;
  std::string workDir_;
  std::unique_ptr<TmuxSession> session_;
  std::unique_ptr<TmuxSession> otherSession_;
  std::string notePrefix_;  // the shell's notes of the game driven now
  std::string commandPrefix_;
  // Under job control the shell's notes are typed after the program ends.
  bool jobControl_ = false;
  int programPid_ = -1;
};

}  // namespace dd::e2e
